// The preview panel: controls in one place, every change recomputes the view from the
// reduced copy at once (also while the slider is dragged).
#include "preview/preview_panel.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QSlider>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <optional>

#include "base/error.h"
#include "preview/qimage_of.h"
#include "preview/view_widget.h"
#include "seq2print/preview/eye_positions.h"

namespace trelmo {

PreviewPanel::PreviewPanel(PreviewModel model, QWidget* parent)
    : QWidget(parent), model_(std::move(model)) {
    // model_ must already be filled, because build takes the ranges and starting values of the
    // controls from it. The first view is drawn by the explicit refresh, as build connects the
    // signals only after setting those values.
    build();
    refresh();
}

void PreviewPanel::build() {
    auto* central = this;
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    view_ = new ViewWidget(central);
    layout->addWidget(view_, 1);

    auto* controls = new QHBoxLayout();
    controls->addWidget(new QLabel(tr("Eye position"), central));
    slider_ = new QSlider(Qt::Horizontal, central);
    slider_->setFocusPolicy(Qt::NoFocus);  // the window's left and right keys step views
    slider_->setTracking(true);
    controls->addWidget(slider_, 1);
    position_ = new QLabel(central);
    // Room for three-digit counts, so that the controls beside the label do not shift as its text
    // changes.
    position_->setMinimumWidth(position_->fontMetrics().horizontalAdvance("view 888 of 888"));
    controls->addWidget(position_);

    controls->addWidget(new QLabel(tr("Lens pitch"), central));
    pitch_ = new QDoubleSpinBox(central);
    pitch_->setDecimals(4);
    // Decimals and range are set before the value, because the spin box rounds and clamps what it
    // is given: with Qt's default two decimals, 60.1234 would become 60.12.
    pitch_->setRange(1.0, std::max(model_.job.hppi, 2.0 * model_.reduced.geometry.print_lpic));
    pitch_->setSingleStep(0.01);
    pitch_->setSuffix(tr(" lpi"));
    pitch_->setValue(model_.job.lpic);
    // A typed pitch takes effect when it is finished, not at each digit; otherwise typing 60 would
    // first draw the view for 6.
    pitch_->setKeyboardTracking(false);
    controls->addWidget(pitch_);

    controls->addWidget(new QLabel(tr("Views"), central));
    views_ = new QComboBox(central);
    for (const std::int64_t n : model_.fitting_views) {
        // The count travels as the item's data, and views_changed reads it back from there rather
        // than from the text.
        views_->addItem(QString::number(n), QVariant::fromValue<qlonglong>(n));
    }
    views_->setCurrentText(QString::number(model_.views));
    controls->addWidget(views_);
    layout->addLayout(controls);

    status_ = new QLabel(this);
    layout->addWidget(status_);

    // Steps count from 0, so 12 views give 180 steps, 0 to 179.
    slider_->setRange(0, static_cast<int>(model_.views) * kStepsPerView - 1);
    slider_->setPageStep(kStepsPerView);
    slider_->setValue(static_cast<int>(strip_centre_step(0, kStepsPerView)));  // the leftmost view

    // Connected last, so that setting up the controls above does not call refresh before they all
    // exist.
    connect(slider_, &QSlider::valueChanged, this, [this] { refresh(); });
    connect(pitch_, &QDoubleSpinBox::valueChanged, this, [this] { refresh(); });
    // One slider step per notch of the wheel over the view; turning it towards the user moves
    // the eye to the right.
    connect(view_, &ViewWidget::turned, this,
            [this](int notches) { slider_->setValue(slider_->value() - notches); });
    connect(views_, &QComboBox::currentIndexChanged, this,
            [this](int index) { views_changed(index); });
}

double PreviewPanel::eye_position() const {
    // The slider starts at 0, so its maximum plus one is the number of steps.
    return eye_at_step(slider_->value(), slider_->maximum() + 1);
}

void PreviewPanel::refresh() {
    const double t = eye_position();
    try {
        const Image view = preview_view(model_, t, pitch_->value());
        // Only the ratio of the two sides is used; the large bounds keep rounding to whole pixels
        // from disturbing it.
        const DisplaySize shown = preview_display_size(model_, 100000, 100000);
        view_->set_view(to_qimage(view),
                        static_cast<double>(shown.width) / static_cast<double>(shown.height));
        const std::int64_t k = view_at_eye(t, model_.views);
        // Views are counted from 0 in the code and from 1 for the user.
        position_->setText(tr("view %1 of %2").arg(k + 1).arg(model_.views));
        status_->setText(tr("%1 x %2 pixels, %3 views (%4); the print's pitch %5 lpi, u = %6")
                             .arg(model_.print_width)
                             .arg(model_.print_height)
                             .arg(model_.views)
                             .arg(QString::fromStdString(model_.views_source))
                             .arg(model_.reduced.geometry.print_lpic, 0, 'f', 4)
                             .arg(u_at_eye(t), 0, 'f', 3));
    } catch (const Error& e) {
        // When preview_view throws, set_view is not reached, so the last good view stays up with
        // the message below it.
        status_->setText(QString::fromStdString(e.what()));
    }
}

void PreviewPanel::step(int direction) {
    // From strip centre to strip centre; from between two centres to the next one.
    const std::optional<std::int64_t> k =
        next_strip_centre(slider_->value(), kStepsPerView, model_.views, direction);
    // With no further centre in that direction the slider stays where it is. Otherwise setting it
    // redraws the view through valueChanged.
    if (k) {
        slider_->setValue(
            std::min(static_cast<int>(strip_centre_step(*k, kStepsPerView)), slider_->maximum()));
    }
}

bool PreviewPanel::handle_key(int key) {
    if (key == Qt::Key_Right) {
        step(+1);
    } else if (key == Qt::Key_Left) {
        step(-1);
    } else if (key == Qt::Key_Home) {
        slider_->setValue(static_cast<int>(strip_centre_step(0, kStepsPerView)));
    } else if (key == Qt::Key_End) {
        slider_->setValue(static_cast<int>(strip_centre_step(model_.views - 1, kStepsPerView)));
    } else {
        return false;
    }
    // The key counts as handled even when the slider was already at its end and nothing moved.
    return true;
}

void PreviewPanel::keyPressEvent(QKeyEvent* event) {
    if (!handle_key(event->key())) {
        // The base class ignores the event, which lets Qt offer it to the parent widget.
        QWidget::keyPressEvent(event);
    }
}

void PreviewPanel::views_changed(int index) {
    // Qt reports -1 when no item is selected.
    if (index < 0) {
        return;
    }
    const std::int64_t n = views_->itemData(index).toLongLong();
    // Read while the slider still has its old range. The eye keeps its place across the change:
    // the middle of 180 steps becomes the middle of 360 when 12 views turn into 24.
    const double t = eye_position();
    try {
        // The model changes first; if it refuses the count, the slider still has the range that
        // belongs to the old one.
        set_preview_views(model_, n);
    } catch (const Error& e) {
        status_->setText(QString::fromStdString(e.what()));
        return;
    }
    // Going from 24 views to 12 with the slider at 300, setRange would clamp it to 179 and trigger
    // a redraw at the wrong place. With the signals held back, the single refresh below draws the
    // final position.
    const QSignalBlocker block(slider_);
    slider_->setRange(0, static_cast<int>(n) * kStepsPerView - 1);
    slider_->setPageStep(kStepsPerView);
    // Needs the new range in place, both for the number of steps and because setValue clamps to
    // it.
    slider_->setValue(static_cast<int>(step_at_eye(t, slider_->maximum() + 1)));
    refresh();
}

}  // namespace trelmo
