// Drawing the simulated view scaled to fit.
#include "preview/view_widget.h"

#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

namespace trelmo {

ViewWidget::ViewWidget(QWidget* parent) : QWidget(parent) {
    setFocusPolicy(Qt::StrongFocus);
    setMinimumSize(160, 120);
}

// An aspect that is zero, negative or NaN fails the comparison and becomes 1.0, because
// view_rect() divides by aspect_.
void ViewWidget::set_view(QImage view, double aspect) {
    view_ = std::move(view);
    aspect_ = aspect > 0.0 ? aspect : 1.0;
    update();
}

QRect ViewWidget::view_rect() const {
    const double w = width();
    const double h = height();
    // Fits to the full width first and falls back to the full height if that is too tall. In an
    // 800 x 600 widget, aspect 2 gives 800 x 400 at (0, 100); aspect 1 would need a height of 800,
    // so it gives 600 x 600 at (100, 0).
    double vw = w;
    double vh = w / aspect_;
    if (vh > h) {
        vh = h;
        vw = h * aspect_;
    }
    // At least one pixel each way, since mousePressEvent divides by both sides.
    const int iw = std::max(1, static_cast<int>(std::lround(vw)));
    const int ih = std::max(1, static_cast<int>(std::lround(vh)));
    return QRect((width() - iw) / 2, (height() - ih) / 2, iw, ih);
}

void ViewWidget::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), QColor(48, 48, 48));
    if (view_.isNull()) {
        return;
    }
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter.drawImage(view_rect(), view_);
}

void ViewWidget::mousePressEvent(QMouseEvent* event) {
    const QRect r = view_rect();
    const QPointF at = event->position();
    if (event->button() != Qt::LeftButton || view_.isNull() || !r.contains(at.toPoint())) {
        QWidget::mousePressEvent(event);
        return;
    }
    event->accept();
    emit pressed((at.x() - r.left()) / r.width(), (at.y() - r.top()) / r.height());
}

void ViewWidget::wheelEvent(QWheelEvent* event) {
    // Integer division truncates toward zero: -240 gives -2, while a delta smaller than 120 gives
    // 0 and the event is ignored.
    const int notches = event->angleDelta().y() / 120;
    if (notches == 0) {
        event->ignore();
        return;
    }
    event->accept();
    emit turned(notches);
}

}  // namespace trelmo
