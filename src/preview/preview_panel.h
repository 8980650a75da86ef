// The preview's controls around the simulated view: the view fills the panel; below it the
// eye position (a slider, the mouse wheel, and the left and right keys stepping from strip
// centre to strip centre), the lens pitch of the sheet looked through, and the number of
// views the print was made with; a status line says what is shown. The preview window and
// the workshop window both show one.
#pragma once

#include <QWidget>

#include "preview/preview_model.h"

class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QSlider;

namespace trelmo {

class ViewWidget;

class PreviewPanel : public QWidget {
    Q_OBJECT
  public:
    // Slider steps per view: odd, so that every strip centre is a step.
    static constexpr int kStepsPerView = 15;

    explicit PreviewPanel(PreviewModel model, QWidget* parent = nullptr);

    QSlider* slider() const { return slider_; }
    QDoubleSpinBox* lens_pitch() const { return pitch_; }
    QComboBox* views_box() const { return views_; }
    ViewWidget* view_widget() const { return view_; }
    QLabel* position_label() const { return position_; }
    // The status line; its owner may place it elsewhere (the preview window's status bar).
    QLabel* status_label() const { return status_; }
    const PreviewModel& model() const { return model_; }

    // The eye position the slider stands at, 0 (left) to 1 (right).
    double eye_position() const;

    // Acts on the left and right arrow, Home and End keys; false for any other key.
    bool handle_key(int key);

  protected:
    void keyPressEvent(QKeyEvent* event) override;

  private:
    void build();
    void refresh();
    void step(int direction);
    void views_changed(int index);

    PreviewModel model_;
    ViewWidget* view_ = nullptr;
    QSlider* slider_ = nullptr;
    QDoubleSpinBox* pitch_ = nullptr;
    QComboBox* views_ = nullptr;
    QLabel* position_ = nullptr;
    QLabel* status_ = nullptr;
};

}  // namespace trelmo
