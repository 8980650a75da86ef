// The preview window of trelmo-preview: the preview panel of one print, its status line in the
// window's status bar.
#pragma once

#include <QMainWindow>

#include "preview/preview_panel.h"

namespace trelmo {

class PreviewWindow : public QMainWindow {
    Q_OBJECT
  public:
    static constexpr int kStepsPerView = PreviewPanel::kStepsPerView;

    PreviewWindow(PreviewModel model, const QString& print_name, QWidget* parent = nullptr);

    PreviewPanel* panel() const { return panel_; }
    QSlider* slider() const { return panel_->slider(); }
    QDoubleSpinBox* lens_pitch() const { return panel_->lens_pitch(); }
    QComboBox* views_box() const { return panel_->views_box(); }
    ViewWidget* view_widget() const { return panel_->view_widget(); }
    QLabel* position_label() const { return panel_->position_label(); }
    double eye_position() const { return panel_->eye_position(); }

  protected:
    void keyPressEvent(QKeyEvent* event) override;

  private:
    PreviewPanel* panel_ = nullptr;
};

}  // namespace trelmo
