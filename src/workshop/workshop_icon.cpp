// Drawing the workshop's icon at the sizes a desktop asks for, on the design's grid of 32.
#include "workshop/workshop_icon.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <algorithm>
#include <array>

namespace trelmo {

namespace {

// Paints a striped, round-cornered sheet with a ring and a handle over it, once for each icon
// size. All coordinates are in units of a 32 by 32 grid, and draw scales the painter so that the
// same numbers serve each size. The sheet is filled column by column with colours from
// column_colour, and workshop_icon gathers the pixmaps into one icon.
constexpr double kGrid = 32.0;
constexpr double kCorner = 6.5;
// Eight stripes of four columns make up the 32 columns of the grid; kStripe, kShades, kStripes and
// kGrid must change together or column_colour indexes past an array.
constexpr int kStripe = 4;
constexpr double kLitEdge = 4.0;
constexpr double kLit = 1.25;
constexpr std::array<double, 4> kShades = {0.7, 1.0, 1.15, 0.85};
constexpr std::array<std::array<int, 3>, 8> kStripes = {{{230, 57, 70},
                                                         {244, 162, 97},
                                                         {233, 196, 106},
                                                         {42, 157, 143},
                                                         {38, 70, 83},
                                                         {69, 123, 157},
                                                         {168, 218, 220},
                                                         {131, 56, 236}}};
constexpr double kLoupeCentre = 14.0;
constexpr double kLoupeInner = 6.0;
constexpr double kLoupeOuter = 8.5;

QColor column_colour(int column, bool lit) {
    const std::array<int, 3>& c = kStripes[static_cast<std::size_t>(column / kStripe)];
    const double shade = kShades[static_cast<std::size_t>(column % kStripe)] * (lit ? kLit : 1.0);
    // Brightened channels can pass 255, the most QColor takes: column 6 is stripe 1 with shade
    // 1.15, so 244 becomes 280 and is cut to 255, while 162 becomes 186.
    const auto channel = [shade](int v) { return std::min(255, static_cast<int>(v * shade)); };
    return QColor(channel(c[0]), channel(c[1]), channel(c[2]));
}

QPixmap draw(int size) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size / kGrid, size / kGrid);
    QPainterPath sheet;
    sheet.addRoundedRect(QRectF(0, 0, kGrid, kGrid), kCorner, kCorner);
    p.setClipPath(sheet);
    for (int column = 0; column < static_cast<int>(kGrid); ++column) {
        // The extra 0.02 overlaps the next column, so antialiasing leaves no seam where a column
        // ends within a pixel, as at size 48.
        p.fillRect(QRectF(column, 0, 1.02, kGrid), column_colour(column, false));
        p.fillRect(QRectF(column, 0, 1.02, kLitEdge), column_colour(column, true));
    }
    p.setPen(QPen(QColor(250, 250, 250), kLoupeOuter - kLoupeInner));
    p.setBrush(Qt::NoBrush);
    // The pen is centred on the path: radius 7.25 with a width of 2.5 covers 6 to 8.5.
    const double r = (kLoupeInner + kLoupeOuter) / 2;
    p.drawEllipse(QPointF(kLoupeCentre, kLoupeCentre), r, r);
    p.setPen(QPen(QColor(40, 40, 48), 4.0, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(20.5, 20.5), QPointF(27.0, 27.0));
    return pixmap;
}

}  // namespace

QIcon workshop_icon() {
    QIcon icon;
    for (const int size : {16, 32, 48, 64, 128, 256}) {
        icon.addPixmap(draw(size));
    }
    return icon;
}

}  // namespace trelmo
