// The press sheet: the bleed job's canvas mapped through its calibration's plan onto the
// print's pixels (bleed box, trim, picture), the borders grown around it, and the marks drawn
// into them as sprites.
#include "seq2print/press/press_sheet.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/error.h"
#include "base/number_text.h"
#include "base/units.h"
#include "imaging/text_render.h"
#include "seq2print/calibration/calibrate_rows.h"
#include "seq2print/canvas/canvas_geometry.h"
#include "seq2print/press/bleed_job.h"
#include "seq2print/press/press_marks.h"

namespace trelmo {

namespace {

constexpr double kMmPerInch = 25.4;
constexpr double kSlugPt = 6.0;
constexpr double kLeastSlugPt = 4.0;
constexpr const char* kSlugFont = "DejaVu Sans";

// The canvas of the bleed job and where its columns fall in the print: the centred
// calibration moves a canvas column x to centre_out + (x - centre) * factor, with the left
// or the right half's factor.
struct CanvasMap {
    CanvasGeometry g;
    CalibrationPlan plan;
    std::int64_t centre = 0;

    // `plan.left.crop` serves as the print column where the canvas's centre lands. With centre
    // 1000, crop 990 and a left factor of 0.99, column 0 goes to 990 - 990 = 0. At the centre
    // itself the distance is 0, so both factors give the same place.
    double print_x(double x) const {
        const double from_centre = x - static_cast<double>(centre);
        const double factor = from_centre < 0.0 ? plan.left.factor : plan.right.factor;
        return static_cast<double>(plan.left.crop) + from_centre * factor;
    }
};

CanvasMap canvas_map(const EngineJob& bj, const PressRequest& r, Prompt& prompt) {
    CanvasMap m;
    m.g = canvas_geometry(bj.lpic, r.nim, r.format, bj.fh, bj.fw, bj.marginh, bj.hppi, bj.vppi,
                          bj.tpos, target_steps(bj.hppi, bj.lpic), prompt);
    // Each half is calibrated on its own, and a canvas of fewer than 2 columns would leave the
    // left half empty.
    if (m.g.width_px < 2) {
        throw Error(canvas_description(m.g) + " is too narrow to be calibrated.");
    }
    m.plan = plan_calibration(static_cast<std::size_t>(m.g.width_px),
                              bj.lpic * static_cast<double>(m.g.cs), bj.hppi);
    // Whole division: an odd width gives the right half the extra column, so 101 columns split
    // into 50 and 51.
    m.centre = m.g.width_px / 2;
    return m;
}

// The boxes of the canvas in its own print pixels (before any growth).
void place_boxes(const CanvasMap& m, const PressRequest& r, PressLayout& l) {
    const CanvasGeometry& g = m.g;
    const PicturePlacement frame = place_picture(g, g.frame_ncells, g.framehp);
    const double fx0 = static_cast<double>(frame.hor_offset);
    const double fx1 = fx0 + static_cast<double>(g.frame_ncells * g.cs);
    // Kept as fractions of a pixel until the trim is rounded; 3 mm at 300 ppi are 35.43 px.
    const double bx = r.options.bleed_mm / kMmPerInch * r.job.hppi;
    const double by = r.options.bleed_mm / kMmPerInch * r.job.vppi;
    const double top = static_cast<double>(g.marginvp);
    const double bottom = static_cast<double>(g.marginvp + g.framehp);
    l.canvas = PixelBox{0, 0, static_cast<std::int64_t>(m.plan.out_width), g.canvas_heightp};
    // Only columns go through print_x. The calibration leaves rows as they are, so the vertical
    // edges are the canvas's own.
    l.bleed = PixelBox{round_to_int(m.print_x(fx0)), g.marginvp, round_to_int(m.print_x(fx1)),
                       g.marginvp + g.framehp};
    // The bleed is taken off after print_x, in print pixels, so the calibration's factor does not
    // stretch it. The sum is rounded once: 100.4 + 35.43 gives 136, where rounding each part first
    // would give 135.
    l.trim = PixelBox{round_to_int(m.print_x(fx0) + bx), round_to_int(top + by),
                      round_to_int(m.print_x(fx1) - bx), round_to_int(bottom - by)};
    const PicturePlacement at = place_picture(g, r.picture_cells, r.picture_rows);
    const double px0 = static_cast<double>(at.hor_offset);
    const double px1 = px0 + static_cast<double>(r.picture_cells * g.cs);
    l.picture = PixelBox{round_to_int(m.print_x(px0)), at.ver_offset, round_to_int(m.print_x(px1)),
                         at.ver_offset + r.picture_rows};
}

PixelBox moved(const PixelBox& b, std::int64_t dx, std::int64_t dy) {
    return PixelBox{b.left + dx, b.top + dy, b.right + dx, b.bottom + dy};
}

// Rounds to the nearest tenth of a mm: 1234 px at 300 ppi are 104.48 mm and read as 104.5.
std::string tenths(double px, double ppi) {
    return format_number(std::round(px / ppi * kMmPerInch * 10.0) / 10.0);
}

// The slug line's ink at kSlugPt, or smaller down to kLeastSlugPt when it is wider than
// `room` pixels; Error when even that is too wide for the print of `print_width` pixels.
Image slug_image(const PressRequest& r, std::int64_t room, std::int64_t print_width) {
    const Font font = Font::find(kSlugFont);
    const auto at = [&](double pt) {
        return font.render(r.slug_text, pt / 72.0 * r.job.hppi, pt / 72.0 * r.job.vppi);
    };
    Image text = at(kSlugPt);
    const auto width = static_cast<double>(text.width());
    if (width <= static_cast<double>(room)) {
        return text;
    }
    // Scales the size by room over width and takes off 1 % because rendered text does not shrink
    // in exact proportion. Text 2000 px wide in a room of 1500 is tried at 6 * 0.75 * 0.99 = 4.455
    // pt; in a room of 1300 the result is 3.86 pt, below the least size, and the Error follows.
    const double pt = kSlugPt * static_cast<double>(room) / width * 0.99;
    if (pt >= kLeastSlugPt) {
        text = at(pt);
        // Measured again, since the scaled size is only an estimate of what fits.
        if (static_cast<std::int64_t>(text.width()) <= room) {
            return text;
        }
    }
    throw Error("The slug line is " + tenths(width / kSlugPt * kLeastSlugPt, r.job.hppi) +
                " mm long at " + format_number(kLeastSlugPt) +
                " pt: it does not fit across the print, which is " +
                tenths(static_cast<double>(print_width), r.job.hppi) + " mm wide.");
}

}  // namespace

double PressLayout::trim_width_realised_mm() const {
    return static_cast<double>(trim.width()) / hppi * kMmPerInch;
}

double PressLayout::trim_height_realised_mm() const {
    return static_cast<double>(trim.height()) / vppi * kMmPerInch;
}

Color registration_colour(PixelFormat format) {
    if (format.is_cmyk()) {
        // With all four inks full, the marks show on each of the separations.
        const auto full = static_cast<std::uint16_t>(format.max_value());
        return Color{full, full, full, full};
    }
    return black(format);
}

// The order matters: the boxes are first placed in the canvas's own pixels, the side borders give
// the width the slug line may take, the slug's height then settles the bottom border, and only
// when all borders are known are the boxes moved and the marks drawn.
PressSheet press_sheet(const PressRequest& r, Prompt& prompt) {
    const EngineJob bj = bleed_job(r.job, r.options.bleed_mm);
    const CanvasMap m = canvas_map(bj, r, prompt);
    PressSheet sheet;
    sheet.format = r.format;
    // With cs 5, a right factor of 1.002 and 300 ppi this gives 300 / 5.01 = 59.88. The right
    // half's factor stands for the whole print.
    sheet.realised_lpic = (1.0 / (static_cast<double>(m.g.cs) * m.plan.right.factor)) * bj.hppi;
    PressLayout& l = sheet.layout;
    l.hppi = r.job.hppi;
    l.vppi = r.job.vppi;
    l.bleed_mm = r.options.bleed_mm;
    l.trim_width_mm = r.job.fw;
    l.trim_height_mm = r.job.fh;
    place_boxes(m, r, l);

    const MarkSizes sizes(r.job.hppi, r.job.vppi);
    // Asked for ahead of the full borders, which need the slug's height, while the slug needs the
    // print's width. The sides do not depend on the slug, so this breaks the circle.
    const SideBorders sides = press_side_borders(r.job.hppi, r.job.vppi, r.options.marks);
    Image slug;
    if (r.options.slug) {
        const std::int64_t width = l.canvas.width() + sides.left + sides.right;
        slug = slug_image(r, width - 2 * sizes.outer_h, width);
    }
    // The trim passed here must still be the one before the move, and -1 stands for no slug line.
    const Borders b = borders_for(sizes, r.options.marks, l.trim,
                                  r.options.slug ? static_cast<std::int64_t>(slug.height()) : -1);
    l.width = l.canvas.width() + b.left + b.right;
    l.height = l.canvas.height() + b.top + b.bottom;
    // All four boxes move by the same amount, and before any drawing, because draw_marks and
    // draw_slug expect the places of the whole print.
    l.canvas = moved(l.canvas, b.left, b.top);
    l.bleed = moved(l.bleed, b.left, b.top);
    l.trim = moved(l.trim, b.left, b.top);
    l.picture = moved(l.picture, b.left, b.top);
    if (r.options.marks) {
        draw_marks(sizes, b, r.format, l, sheet.sprites);
    }
    if (r.options.slug) {
        draw_slug(sizes, b, slug, black(r.format), l, sheet.sprites);
    }
    return sheet;
}

// `row` must be white on entry, as the ink is painted over white. A sprite's bottom row is
// exclusive, so a box of rows 10..12 is painted on rows 10 and 11.
void paint_press_row(const PressSheet& sheet, std::int64_t y, std::uint8_t* row) {
    for (const MarkSprite& s : sheet.sprites) {
        if (y >= s.box.top && y < s.box.bottom) {
            paint_sprite_row(s, y, sheet.format, row);
        }
    }
}

SideBorders press_side_borders(double hppi, double vppi, bool marks) {
    const MarkSizes sizes(hppi, vppi);
    // An empty trim and no slug line are enough here, because only the left, top and right borders
    // are read.
    const Borders b = borders_for(sizes, marks, PixelBox{}, -1);
    return SideBorders{b.left, b.top, b.right};
}

PrintFrame press_frame(const PressSheet& sheet) {
    const PressLayout& l = sheet.layout;
    PrintFrame f;
    f.left = static_cast<std::size_t>(l.canvas.left);
    f.top = static_cast<std::size_t>(l.canvas.top);
    // The frame wants the border's width, not its position: a print 1200 px wide whose canvas ends
    // at 1100 has 100 px on the right.
    f.right = static_cast<std::size_t>(l.width - l.canvas.right);
    f.bottom = static_cast<std::size_t>(l.height - l.canvas.bottom);
    // The sheet is captured by reference and must outlive the frame. Sprites replaced in it later
    // are painted, but the four border sizes above are fixed at this call.
    f.paint = [&sheet](std::size_t y, std::uint8_t* row) {
        paint_press_row(sheet, static_cast<std::int64_t>(y), row);
    };
    return f;
}

}  // namespace trelmo
