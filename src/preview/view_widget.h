// The simulated view, scaled to fill the widget at the picture's true aspect, centred on a
// dark surround. The mouse wheel over it is passed on as notches, a click on the view as the
// point of the view it fell on.
#pragma once

#include <QImage>
#include <QWidget>

namespace trelmo {

class ViewWidget : public QWidget {
    Q_OBJECT
  public:
    explicit ViewWidget(QWidget* parent = nullptr);

    // The view to show and the aspect (width / height) to show it at.
    void set_view(QImage view, double aspect);
    const QImage& view() const { return view_; }

    // Where the view is drawn inside the widget.
    QRect view_rect() const;

    QSize sizeHint() const override { return QSize(800, 600); }

  signals:
    // The mouse wheel over the view turned by `notches` (positive away from the user).
    void turned(int notches);
    // The left button was pressed on the view at (fx, fy), fractions of its width and height
    // from its top left corner.
    void pressed(double fx, double fy);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

  private:
    QImage view_;
    double aspect_ = 1.0;
};

}  // namespace trelmo
