// The align step: a camera's shot sequence (a folder), a stereo pair or an MPO file aligned
// so that it prints, as trelmo-align does. "Show alignment" runs the estimate on a task of
// its own and shows the frames as an animated wobble before and after alignment, with the
// report's lines beside them; a click on the reference frame picks the key subject (and
// shows the alignment again); "Write aligned frames" writes them into a folder with
// trelmo-align's checks and messages, a progress bar and Cancel, and offers the folder to the
// print step.
#pragma once

#include <QTimer>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "align_cli/align_options.h"
#include "workshop/align_preview.h"
#include "workshop/step_page.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;

namespace trelmo {

class StepMessages;
class ViewWidget;

class AlignPage : public StepPage {
    Q_OBJECT
  public:
    explicit AlignPage(DialogBackend& dialogs, QWidget* parent = nullptr);
    ~AlignPage() override;

    QString title() const override { return tr("Align a camera sequence"); }
    QString state_name() const override { return QStringLiteral("align"); }
    void restore(const WorkshopState& state) override;
    void remember(WorkshopState& state) const override;
    void stop_work() override;

    QRadioButton* folder_button() const { return by_folder_; }
    QRadioButton* pair_button() const { return by_pair_; }
    QRadioButton* mpo_button() const { return by_mpo_; }
    QLineEdit* folder_edit() const { return folder_; }
    QLineEdit* left_edit() const { return left_; }
    QLineEdit* right_edit() const { return right_; }
    QLineEdit* mpo_edit() const { return mpo_; }
    QLineEdit* key_edit() const { return key_; }
    QCheckBox* no_exposure_box() const { return no_exposure_; }
    QCheckBox* no_crop_box() const { return no_crop_; }
    QLineEdit* output_edit() const { return output_; }
    QPushButton* show_button() const { return show_; }
    QPushButton* write_button() const { return write_; }
    QPushButton* cancel_button() const { return cancel_; }
    QProgressBar* progress_bar() const { return progress_; }
    StepMessages* messages() const { return messages_; }
    QPlainTextEdit* report() const { return report_; }
    ViewWidget* reference_view() const { return reference_view_; }
    ViewWidget* before_view() const { return before_view_; }
    ViewWidget* after_view() const { return after_view_; }
    QLabel* refusal(const std::string& entry) const { return refusals_.at(entry); }

    // The alignment last shown (none before the first).
    const AlignPreview* preview() const { return shown_.get(); }
    bool preview_busy() const { return preview_task_.running(); }

  signals:
    // Aligned frames have been written into `folder`.
    void frames_written(const QString& folder);

  private:
    void build();
    void source_changed();
    void show_alignment();
    void show_frame();
    void reference_pressed(double fx, double fy);
    void write_frames();
    void set_working(bool working) override;
    // The options of the entries, with refusals beside them; `output` asks for the folder.
    std::optional<AlignOptions> options(bool output);

    QRadioButton* by_folder_ = nullptr;
    QRadioButton* by_pair_ = nullptr;
    QRadioButton* by_mpo_ = nullptr;
    QLineEdit* folder_ = nullptr;
    QLineEdit* left_ = nullptr;
    QLineEdit* right_ = nullptr;
    QLineEdit* mpo_ = nullptr;
    QLineEdit* key_ = nullptr;
    QCheckBox* no_exposure_ = nullptr;
    QCheckBox* no_crop_ = nullptr;
    QLineEdit* output_ = nullptr;
    std::vector<QWidget*> inputs_;
    QPushButton* show_ = nullptr;
    QPushButton* write_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QProgressBar* progress_ = nullptr;
    StepMessages* messages_ = nullptr;
    QPlainTextEdit* report_ = nullptr;
    ViewWidget* reference_view_ = nullptr;
    ViewWidget* before_view_ = nullptr;
    ViewWidget* after_view_ = nullptr;
    std::map<std::string, QLabel*> refusals_;
    std::string input_folder_;
    std::string output_folder_;

    BackgroundTask preview_task_;
    std::shared_ptr<AlignPreview> making_;
    std::shared_ptr<AlignPreview> shown_;
    QTimer animation_;
    std::size_t frame_ = 0;
    int direction_ = 1;
    std::shared_ptr<std::string> run_out_;
    std::shared_ptr<std::string> run_err_;
};

}  // namespace trelmo
