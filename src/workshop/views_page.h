// The views step: views from one picture and its depth map (or from a layer file), with the
// view count, the focus (typed, or picked by a click on the picture: the depth under the
// pointer) and the depth budget in pixels or in lens widths per view step for a chosen job.
// Or views from a stereo pair (two pictures, or one MPO file) as trelmo-views --pair/--mpo
// makes them, the key subject picked by a click on the left picture and the estimated depth
// map shown beside it once the run has it.
// A live wobble preview of the views follows every change, made on a reduced copy on a task
// of its own; "Write views" makes the full views into a folder as trelmo-views does, with its
// checks, messages and output line, a progress bar and Cancel.
#pragma once

#include <QStringList>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "imaging/image.h"
#include "views/view_shift.h"
#include "views/wobble_preview.h"
#include "views_cli/pair_wobble.h"
#include "views_cli/views_budget.h"
#include "views_cli/views_options.h"
#include "workshop/step_page.h"

class QCheckBox;
class QGridLayout;
class QVBoxLayout;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;

namespace trelmo {

class StepMessages;
class ViewWidget;

class ViewsPage : public StepPage {
    Q_OBJECT
  public:
    explicit ViewsPage(DialogBackend& dialogs, QWidget* parent = nullptr);
    ~ViewsPage() override;

    QString title() const override { return tr("Views from one picture"); }
    QString state_name() const override { return QStringLiteral("views"); }
    void restore(const WorkshopState& state) override;
    void remember(WorkshopState& state) const override;
    void stop_work() override;

    QRadioButton* depth_source_button() const { return depth_source_; }
    QRadioButton* layer_source_button() const { return layer_source_; }
    QRadioButton* pair_source_button() const { return pair_source_; }
    QLineEdit* left_edit() const { return left_; }
    QLineEdit* right_edit() const { return right_; }
    QLineEdit* mpo_edit() const { return mpo_; }
    QPushButton* left_button() const { return left_button_; }
    QPushButton* right_button() const { return right_button_; }
    QPushButton* mpo_button() const { return mpo_button_; }
    QLineEdit* depth_out_edit() const { return depth_out_; }
    QPushButton* depth_out_button() const { return depth_out_button_; }
    // The key subject clicked on the pair's left picture, in its upright pixels.
    const std::optional<std::pair<std::size_t, std::size_t>>& pair_key() const { return key_; }
    // True once the pair's left picture is shown (a click on it then picks the key subject).
    bool pair_picture_shown() const { return pair_width_ > 0; }
    // The reduced pair whose wobble is shown (its frames are wobble_frames()), when one is.
    const PairWobble* pair_wobble_shown() const { return pair_shown_.get(); }
    QLineEdit* picture_edit() const { return picture_; }
    QLineEdit* depth_edit() const { return depth_; }
    QCheckBox* invert_box() const { return invert_; }
    QLineEdit* layers_edit() const { return layers_; }
    QLineEdit* views_edit() const { return views_; }
    QDoubleSpinBox* focus_box() const { return focus_; }
    QRadioButton* pixels_button() const { return by_pixels_; }
    QRadioButton* lens_button() const { return by_lens_; }
    QCheckBox* crop_box() const { return crop_; }
    QLineEdit* parallax_edit() const { return parallax_; }
    QLineEdit* lens_step_edit() const { return lens_step_; }
    QLineEdit* job_edit() const { return job_; }
    QLineEdit* output_edit() const { return output_; }
    QPushButton* write_button() const { return write_; }
    QPushButton* cancel_button() const { return cancel_; }
    QProgressBar* progress_bar() const { return progress_; }
    StepMessages* messages() const { return messages_; }
    ViewWidget* picture_view() const { return picture_view_; }
    ViewWidget* wobble_view() const { return wobble_view_; }
    QLabel* refusal(const std::string& entry) const { return refusals_.at(entry); }

    // The views of the live preview as last made (empty before), and the shift they show.
    const std::vector<Image>& wobble_frames() const { return frames_; }
    const ViewShift& wobble_shift() const { return frames_budget_.shift; }
    // The reduced scene of the live preview, when it has been read.
    const WobbleScene* scene() const { return scene_.get(); }
    // True while the live preview is being read or made.
    bool preview_busy() const { return preview_task_.running() || update_pending_; }

  signals:
    // Views have been written into `folder`, for the job `jobfile` when one was chosen.
    void views_written(const QString& folder, const QString& jobfile);

  private:
    void build();
    void add_refusal(QGridLayout* grid, const char* entry, int row);
    // A file or folder entry with its "Choose..." button (`choose` runs on it) and its refusal.
    QLineEdit* add_file_row(QGridLayout* grid, int& row, const QString& label, const char* entry,
                            std::function<void()> choose, QPushButton** button_out = nullptr);
    void build_sources(QGridLayout* grid, int& row);
    void build_pair_source(QGridLayout* grid, int& row);
    // The pair's left picture (or the MPO's first view) read for the screen on the preview's
    // task; the key subject clicked before goes with the picture it was clicked on.
    void pair_inputs_changed();
    void pair_pressed(double fx, double fy);
    // The pair's live wobble made again on the preview's task for the entries as they are now.
    void pair_wobble_changed();
    void start_pair_wobble();
    // The pair's own entries into `o`, or false with the refusals shown.
    bool pair_write_options(ViewsOptions& o);
    void build_budget(QGridLayout* grid, int& row);
    void build_outputs(QGridLayout* grid, int& row);
    void build_shown(QVBoxLayout* layout);
    void keep_entries();
    void connect_inputs();
    void connect_preview_task();
    void connect_write_task();
    void source_changed();
    void scene_inputs_changed();
    void settings_changed();
    void start_update();
    void show_frame();
    void picture_pressed(double fx, double fy);
    void write_views();
    // The run of trelmo-views on the step's task; `replace`: the folder's old views set aside
    // first (and put back unless the new ones are written).
    void start_writing(const ViewsOptions& options, bool replace);
    void set_working(bool working) override;
    void clear_refusal(const std::string& entry);
    // The budget's options as the entries give them (the job read into `job` when one is
    // chosen), or nothing with the refusals shown beside their entries.
    std::optional<ViewsOptions> budget_options(std::optional<EngineJob>& job);
    // The budget trelmo-views chooses for these options and a picture of full_width x
    // full_height, with its warnings; or nothing with the refusal shown beside its entry.
    std::optional<ViewsBudget> settings_budget(std::size_t full_width, std::size_t full_height,
                                               QStringList& warnings);
    std::optional<ViewsOptions> write_options();

    QRadioButton* depth_source_ = nullptr;
    QRadioButton* layer_source_ = nullptr;
    QLineEdit* picture_ = nullptr;
    QLineEdit* depth_ = nullptr;
    QCheckBox* invert_ = nullptr;
    QLineEdit* layers_ = nullptr;
    QRadioButton* pair_source_ = nullptr;
    QLineEdit* left_ = nullptr;
    QLineEdit* right_ = nullptr;
    QLineEdit* mpo_ = nullptr;
    QLineEdit* depth_out_ = nullptr;
    QPushButton* left_button_ = nullptr;
    QPushButton* right_button_ = nullptr;
    QPushButton* mpo_button_ = nullptr;
    std::vector<QWidget*> pair_rows_;  // the pair's labels, entries and buttons
    QPushButton* depth_out_button_ = nullptr;
    QLineEdit* views_ = nullptr;
    QDoubleSpinBox* focus_ = nullptr;
    QRadioButton* by_pixels_ = nullptr;
    QRadioButton* by_lens_ = nullptr;
    QLineEdit* parallax_ = nullptr;
    QLineEdit* lens_step_ = nullptr;
    QCheckBox* crop_ = nullptr;
    QLineEdit* job_ = nullptr;
    QLineEdit* output_ = nullptr;
    std::vector<QWidget*> inputs_;  // disabled while the views are written
    QPushButton* write_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QProgressBar* progress_ = nullptr;
    StepMessages* messages_ = nullptr;
    ViewWidget* picture_view_ = nullptr;
    ViewWidget* wobble_view_ = nullptr;
    QLabel* wobble_label_ = nullptr;
    std::map<std::string, QLabel*> refusals_;
    std::string picture_folder_;
    std::string job_folder_;
    std::string output_folder_;

    // The live preview: its own task, the scene it reads, the views it makes.
    BackgroundTask preview_task_;
    std::shared_ptr<WobbleScene> scene_;
    std::shared_ptr<WobbleScene> reading_;        // the scene being read
    std::shared_ptr<std::vector<Image>> making_;  // the views being made
    ViewsBudget making_budget_;
    std::vector<Image> frames_;
    ViewsBudget frames_budget_;
    bool update_pending_ = false;  // settings changed while the task was busy
    bool scene_pending_ = false;   // the scene's files changed while the task was busy
    bool stopping_ = false;        // the page's work is stopped for good (the close)
    QTimer animation_;
    QTimer typed_;           // a path typed: read once the typing pauses
    std::string scene_key_;  // the picture, map and inversion of the scene read or reading
    // The pair's left picture: being read, its key ("" none), its full size, the key clicked.
    std::shared_ptr<Image> pair_reading_;
    std::shared_ptr<std::pair<std::size_t, std::size_t>> pair_reading_size_;
    bool pair_pending_ = false;
    std::string pair_key_;
    std::size_t pair_width_ = 0;
    std::size_t pair_height_ = 0;
    std::optional<std::pair<std::size_t, std::size_t>> key_;
    std::shared_ptr<PairWobble> pair_making_;  // the pair's wobble being made
    std::shared_ptr<PairWobble> pair_shown_;
    bool pair_wobble_pending_ = false;
    // The pair's estimated depth map holds the wobble's place from the start of a write until
    // an input changes: a wobble that ends meanwhile is kept but not shown over it.
    bool pair_map_holds_view_ = false;
    std::size_t frame_ = 0;
    int direction_ = 1;
    // The run's output, parsed on the window's thread.
    std::shared_ptr<std::string> run_out_;
    std::shared_ptr<std::string> run_err_;
};

}  // namespace trelmo
