// The views step's entries, its live preview on a task of its own, and the views written by
// the run of trelmo-views on the step's task.
#include "workshop/views_page.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <sstream>

#include "align/align.h"
#include "align_cli/frame_sources.h"
#include "base/error.h"
#include "base/message_text.h"
#include "base/number_text.h"
#include "imaging/codecs/codec.h"
#include "job/engine_job.h"
#include "preview/qimage_of.h"
#include "preview/view_widget.h"
#include "views/layer_file.h"
#include "views_cli/pair_run.h"
#include "views_cli/views_budget.h"
#include "views_cli/views_run.h"
#include "workshop/align_preview.h"
#include "workshop/step_messages.h"
#include "workshop/views_set_aside.h"

namespace trelmo {

namespace {

// Lets a user set up views made from a picture with its depth map, a layer file or a stereo pair,
// see them wobble, and write them to a folder. Two tasks work beside the window's thread:
// preview_task_ reads the pictures and makes the wobble, task() writes the views. Changed entries
// raise pending flags, and the preview's ending handlers start the next work, so one preview runs
// at a time and several changes collapse into one. The work fills shared results that the page
// takes up after the task's signal. Entries pass budget_options before a wobble or a run uses
// them.
const char* const kPictureEntry = "picture";
const char* const kDepthEntry = "depth";
const char* const kLayersEntry = "layers";
const char* const kLeftEntry = "left";
const char* const kRightEntry = "right";
const char* const kMpoEntry = "mpo";
const char* const kDepthOutEntry = "depth-out";
const char* const kViewsEntry = "views";
const char* const kParallaxEntry = "parallax";
const char* const kLensStepEntry = "lens-step";
const char* const kJobEntry = "job";
const char* const kOutputEntry = "output";

// Time each view of the wobble is shown.
constexpr int kFrameMs = 90;
// The pause in typing after which a path typed is read.
constexpr int kTypingPauseMs = 400;

namespace fs = std::filesystem;

// Both sides are converted before dividing, since a whole-number division would turn 4000 x 3000
// into 1 instead of 1.333.
double aspect_of(const Image& image) {
    return static_cast<double>(image.width()) / static_cast<double>(image.height());
}

QString text_of(const std::string& s) {
    return QString::fromStdString(s);
}

// Spaces around a pasted path are dropped, so the emptiness tests and file lookups work on the
// path alone.
std::string entry_text(const QLineEdit* edit) {
    return edit->text().trimmed().toStdString();
}

// The pixel of a picture n pixels long at the share f of its length.
std::size_t pixel_at(double f, std::size_t n) {
    // Both ends are clamped: with n = 4000 a share of 0.5 gives 2000, 1.0 would give 4000 and is
    // held at 3999, and a negative share gives 0. n must be at least 1, because n - 1 wraps around
    // for 0; pair_pressed tests for a zero width before it calls this.
    return std::min(n - 1, static_cast<std::size_t>(std::max(0.0, f) * static_cast<double>(n)));
}

// A 16-bit grey depth map for the screen.
QImage grey16_of(const Image& map) {
    QImage q(static_cast<int>(map.width()), static_cast<int>(map.height()),
             QImage::Format_Grayscale16);
    // Copied line by line because QImage pads each line to a multiple of four bytes: a map 5
    // pixels wide has 10 bytes a row but 12 a line, so one copy of the whole block would shear the
    // picture. The map must hold one 16-bit value per pixel.
    for (std::size_t y = 0; y < map.height(); ++y) {
        std::copy_n(map.row(y), map.row_bytes(), q.scanLine(static_cast<int>(y)));
    }
    return q;
}

}  // namespace

// The radio button checked in build() is set before its signal is connected, so source_changed()
// is called by hand to bring the rows, the label and the preview in line with the source first
// chosen.
ViewsPage::ViewsPage(DialogBackend& dialogs, QWidget* parent)
    : StepPage(dialogs, parent), preview_task_(this) {
    build();
    source_changed();
}

// The preview's work posts to messages_, a child widget of the page, so it must have ended before
// the members and then the child widgets are destroyed.
ViewsPage::~ViewsPage() {
    preview_task_.cancel_and_wait();
}

// stopping_ is set first, so that the preview's cancelled handler starts no follow-up work. The
// preview is told to stop before the wait for the writing task, which lets both wind down at the
// same time, and is waited for last.
void ViewsPage::stop_work() {
    stopping_ = true;
    preview_task_.cancel();
    task().cancel_and_wait();
    preview_task_.cancel_and_wait();
}

// The order matters. The three grid builders share one running row number, set_working() needs the
// widgets of every builder including the buttons from build_shown(), and the inputs are connected
// after keep_entries(), so whatever happens to the widgets before that starts no preview.
void ViewsPage::build() {
    auto* layout = new QVBoxLayout(this);
    auto* grid = new QGridLayout();
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);
    int row = 0;
    build_sources(grid, row);
    build_budget(grid, row);
    build_outputs(grid, row);
    layout->addLayout(grid);
    build_shown(layout);
    set_working(false);
    keep_entries();
    connect_inputs();
    connect_preview_task();
    connect_write_task();
}

// Puts the entry's refusal label in the grid's fourth column and files it under the entry's name.
// Later lookups use refusals_.at(), which throws for a name not added here, so a new entry needs
// its label before anything refuses or clears it.
void ViewsPage::add_refusal(QGridLayout* grid, const char* entry, int row) {
    QLabel* label = refusal_label(this);
    refusals_[entry] = label;
    grid->addWidget(label, row, 3);
}

// Lays out one row as label, edit, button and refusal, and moves row on through add_refusal(). The
// caller's member is assigned only when this returns, so a choose function must read that member
// when clicked, through this, and not capture its value beforehand. The edit and the button join
// inputs_, which set_working() locks during a run.
QLineEdit* ViewsPage::add_file_row(QGridLayout* grid, int& row, const QString& label,
                                   const char* entry, std::function<void()> choose,
                                   QPushButton** button_out) {
    grid->addWidget(new QLabel(label, this), row, 0);
    auto* edit = new QLineEdit(this);
    grid->addWidget(edit, row, 1);
    auto* button = new QPushButton(tr("Choose..."), this);
    grid->addWidget(button, row, 2);
    add_refusal(grid, entry, row++);
    clear_when_edited(edit, refusals_.at(entry));
    connect(button, &QPushButton::clicked, this, std::move(choose));
    inputs_.push_back(edit);
    inputs_.push_back(button);
    if (button_out != nullptr) {
        *button_out = button;
    }
    return edit;
}

// The source of the views: a picture and its depth map, a layer file, or a stereo pair.
void ViewsPage::build_sources(QGridLayout* grid, int& row) {
    depth_source_ = new QRadioButton(tr("Picture and depth map"), this);
    layer_source_ = new QRadioButton(tr("Layer file"), this);
    pair_source_ = new QRadioButton(tr("Stereo pair or MPO"), this);
    // Radio buttons with the same parent exclude one another by default. The sources and the two
    // budget choices are all children of the page, so without a group for each set, choosing a
    // budget would uncheck the source.
    auto* sources = new QButtonGroup(this);
    auto* source_row = new QHBoxLayout();
    for (QRadioButton* b : {depth_source_, layer_source_, pair_source_}) {
        sources->addButton(b);
        source_row->addWidget(b);
        inputs_.push_back(b);
    }
    depth_source_->setChecked(true);
    source_row->addStretch(1);
    grid->addLayout(source_row, row++, 0, 1, 4);

    picture_ = add_file_row(grid, row, tr("Picture"), kPictureEntry, [this] {
        // An empty result means nothing was chosen. Otherwise the scene is read at once instead of
        // after the typing pause; a repeated call for the same two files ends at the key test in
        // scene_inputs_changed().
        if (!choose_file(picture_, tr("Open the picture"), picture_folder_, "pictures",
                         "*.jpg *.jpeg *.png *.tif *.tiff")
                 .isEmpty()) {
            scene_inputs_changed();
        }
    });
    depth_ = add_file_row(grid, row, tr("Depth map (white near)"), kDepthEntry, [this] {
        if (!choose_file(depth_, tr("Open the depth map"), picture_folder_, "depth maps",
                         "*.png *.tif *.tiff *.jpg *.jpeg")
                 .isEmpty()) {
            scene_inputs_changed();
        }
    });
    invert_ = new QCheckBox(tr("Black is near"), this);
    grid->addWidget(invert_, row++, 1);
    inputs_.push_back(invert_);
    layers_ = add_file_row(grid, row, tr("Layer file"), kLayersEntry, [this] {
        // No preview is started here, since the wobble is made only for the two other sources.
        choose_file(layers_, tr("Open the layer file"), picture_folder_, "layer files", ".txt");
    });
    build_pair_source(grid, row);
}

// A stereo pair: the left and the right picture, or one MPO file; and the depth map to write.
void ViewsPage::build_pair_source(QGridLayout* grid, int& row) {
    const int first = row;
    // Captured by copy in the three buttons' functions, because they are called long after this
    // builder has returned.
    const auto open = [this](QLineEdit* edit, const QString& title, const char* label,
                             const char* pattern) {
        if (!choose_file(edit, title, picture_folder_, label, pattern).isEmpty()) {
            pair_inputs_changed();
        }
    };
    const char* const pictures = "*.jpg *.jpeg *.png *.tif *.tiff";
    left_ = add_file_row(
        grid, row, tr("Left picture"), kLeftEntry,
        [this, open, pictures] { open(left_, tr("Open the left picture"), "pictures", pictures); },
        &left_button_);
    right_ = add_file_row(
        grid, row, tr("Right picture"), kRightEntry,
        [this, open, pictures] {
            open(right_, tr("Open the right picture"), "pictures", pictures);
        },
        &right_button_);
    mpo_ = add_file_row(
        grid, row, tr("Or one MPO file"), kMpoEntry,
        [this, open] {
            open(mpo_, tr("Open the MPO file"), "MPO files", "*.mpo *.MPO *.jpg *.JPG");
        },
        &mpo_button_);
    grid->addWidget(new QLabel(tr("Depth map to write"), this), row, 0);
    depth_out_ = new QLineEdit(this);
    depth_out_->setPlaceholderText(tr("none (the pair's depth map, written with the views)"));
    grid->addWidget(depth_out_, row, 1);
    depth_out_button_ = new QPushButton(tr("Write depth map..."), this);
    grid->addWidget(depth_out_button_, row, 2);
    add_refusal(grid, kDepthOutEntry, row++);
    clear_when_edited(depth_out_, refusals_.at(kDepthOutEntry));
    connect(depth_out_button_, &QPushButton::clicked, this, [this] {
        choose_output(depth_out_, tr("Write the depth map as"), picture_folder_, "png files",
                      ".png");
    });
    inputs_.push_back(depth_out_);
    inputs_.push_back(depth_out_button_);
    // The pair's rows are shown with its source only, so the others keep their room.
    for (int r = first; r < row; ++r) {
        // The refusals in column 3 are left out: source_changed() sets the visibility of
        // everything gathered here, which would override the refusal labels' own. itemAtPosition()
        // gives null for an empty cell, hence the test below.
        for (int c = 0; c < 3; ++c) {
            if (QLayoutItem* item = grid->itemAtPosition(r, c); item && item->widget()) {
                pair_rows_.push_back(item->widget());
            }
        }
    }
}

// The view count, the focus and the depth budget.
void ViewsPage::build_budget(QGridLayout* grid, int& row) {
    grid->addWidget(new QLabel(tr("Views"), this), row, 0);
    views_ = new QLineEdit(this);
    views_->setPlaceholderText(tr("12, or the job's whole pixels per lens"));
    grid->addWidget(views_, row, 1);
    add_refusal(grid, kViewsEntry, row++);
    clear_when_edited(views_, refusals_.at(kViewsEntry));
    inputs_.push_back(views_);

    grid->addWidget(new QLabel(tr("Focus (depth that stays still)"), this), row, 0);
    focus_ = new QDoubleSpinBox(this);
    focus_->setRange(0.0, 1.0);
    focus_->setDecimals(3);
    focus_->setSingleStep(0.01);
    focus_->setValue(0.5);
    grid->addWidget(focus_, row, 1);
    grid->addWidget(new QLabel(tr("or click the picture"), this), row++, 2, 1, 2);
    inputs_.push_back(focus_);

    by_pixels_ = new QRadioButton(tr("Parallax in pixels"), this);
    by_lens_ = new QRadioButton(tr("Lens widths per view step"), this);
    // A group of its own keeps this choice independent of the choice of source.
    auto* budgets = new QButtonGroup(this);
    budgets->addButton(by_pixels_);
    budgets->addButton(by_lens_);
    by_pixels_->setChecked(true);
    grid->addWidget(by_pixels_, row, 0);
    parallax_ = new QLineEdit(this);
    parallax_->setPlaceholderText(
        tr("3 % of the picture's width, or one lens width per step with a job"));
    grid->addWidget(parallax_, row, 1);
    add_refusal(grid, kParallaxEntry, row++);
    clear_when_edited(parallax_, refusals_.at(kParallaxEntry));
    grid->addWidget(by_lens_, row, 0);
    lens_step_ = new QLineEdit(QStringLiteral("1"), this);
    grid->addWidget(lens_step_, row, 1);
    add_refusal(grid, kLensStepEntry, row++);
    clear_when_edited(lens_step_, refusals_.at(kLensStepEntry));
    crop_ = new QCheckBox(tr("Crop the repeated edge columns"), this);
    crop_->setToolTip(
        tr("Points from beyond the picture's edges repeat its edge column; cropped, the views "
           "lose the widest shift's columns on each side (trelmo-views --crop)."));
    grid->addWidget(crop_, row++, 1);
    for (QWidget* w :
         std::initializer_list<QWidget*>{by_pixels_, by_lens_, parallax_, lens_step_, crop_}) {
        inputs_.push_back(w);
    }
}

// The job and the folder of the views.
void ViewsPage::build_outputs(QGridLayout* grid, int& row) {
    // settings_changed() is called here because job_ is otherwise followed only through
    // editingFinished, which Qt sends for Return or a loss of focus and not for a text set by the
    // program.
    job_ = add_file_row(grid, row, tr("Job file"), kJobEntry, [this] {
        if (!choose_file(job_, tr("Open job file"), job_folder_, "text files", ".txt").isEmpty()) {
            settings_changed();
        }
    });
    output_ = add_file_row(grid, row, tr("Views folder"), kOutputEntry, [this] {
        choose_new_folder(output_, tr("Choose the folder for the views"), output_folder_);
    });
}

// "Write views" with its progress and messages, the picture and the wobble beside it.
void ViewsPage::build_shown(QVBoxLayout* layout) {
    write_ = new QPushButton(tr("Write views"), this);
    cancel_ = new QPushButton(tr("Cancel"), this);
    progress_ = add_action_row(layout, {write_, cancel_});
    messages_ = new StepMessages(this);
    layout->addWidget(messages_);

    auto* shown = new QHBoxLayout();
    picture_view_ = new ViewWidget(this);
    picture_view_->setCursor(Qt::CrossCursor);
    picture_view_->setToolTip(tr("Click a point: its depth becomes the focus."));
    wobble_view_ = new ViewWidget(this);
    shown->addWidget(picture_view_, 1);
    shown->addWidget(wobble_view_, 1);
    layout->addLayout(shown, 1);
    wobble_label_ = new QLabel(this);
    wrap_without_widening(wobble_label_);
    layout->addWidget(wobble_label_);
}

void ViewsPage::keep_entries() {
    for (const auto& [name, entry] :
         std::initializer_list<std::pair<const char*, QWidget*>>{{"depth source", depth_source_},
                                                                 {"layer source", layer_source_},
                                                                 {"pair source", pair_source_},
                                                                 {"left", left_},
                                                                 {"right", right_},
                                                                 {"mpo", mpo_},
                                                                 {"picture", picture_},
                                                                 {"depth", depth_},
                                                                 {"black near", invert_},
                                                                 {"layers", layers_},
                                                                 {"views", views_},
                                                                 {"focus", focus_},
                                                                 {"by pixels", by_pixels_},
                                                                 {"by lens", by_lens_},
                                                                 {"parallax", parallax_},
                                                                 {"lens step", lens_step_},
                                                                 {"crop", crop_},
                                                                 {"job", job_},
                                                                 {"output", output_}}) {
        keep_entry(name, entry);
    }
}

void ViewsPage::connect_inputs() {
    for (QRadioButton* b : {depth_source_, layer_source_, pair_source_}) {
        // A switch toggles two buttons, one off and one on. Only the one going on acts, so
        // source_changed() runs once for each switch.
        connect(b, &QRadioButton::toggled, this, [this](bool on) {
            if (on) {
                source_changed();
            }
        });
    }
    connect(left_, &QLineEdit::editingFinished, this, [this] { pair_inputs_changed(); });
    connect(mpo_, &QLineEdit::editingFinished, this, [this] { pair_inputs_changed(); });
    // Only the left picture or the MPO file is read for display, so a new right picture leaves
    // that reading alone and asks just for a new wobble.
    connect(right_, &QLineEdit::editingFinished, this, [this] { pair_wobble_changed(); });
    connect(picture_, &QLineEdit::editingFinished, this, [this] { scene_inputs_changed(); });
    connect(depth_, &QLineEdit::editingFinished, this, [this] { scene_inputs_changed(); });
    // A path typed is taken as soon as it names two files and the typing pauses.
    typed_.setSingleShot(true);
    // Each change of the text restarts this timer, so a path being typed is looked up once, 400 ms
    // after the last key, and not at every letter.
    typed_.setInterval(kTypingPauseMs);
    connect(&typed_, &QTimer::timeout, this, [this] {
        std::error_code ec;
        if (pair_source_->isChecked()) {
            if (fs::is_regular_file(entry_text(mpo_), ec) ||
                fs::is_regular_file(entry_text(left_), ec)) {
                // The first call reads the left picture if its path is new; the second then finds
                // that reading under way and leaves the wobble pending until it ends. If only the
                // right path changed, the first returns at its key test and the second remakes the
                // wobble by itself.
                pair_inputs_changed();
                pair_wobble_changed();
            }
            return;
        }
        if (fs::is_regular_file(picture_->text().trimmed().toStdString(), ec) &&
            fs::is_regular_file(depth_->text().trimmed().toStdString(), ec)) {
            scene_inputs_changed();
        }
    });
    for (QLineEdit* edit : {picture_, depth_, left_, right_, mpo_}) {
        connect(edit, &QLineEdit::textChanged, this, [this] { typed_.start(); });
    }
    connect(invert_, &QCheckBox::toggled, this, [this] { scene_inputs_changed(); });
    connect(views_, &QLineEdit::textChanged, this, [this] { settings_changed(); });
    connect(focus_, &QDoubleSpinBox::valueChanged, this, [this] { settings_changed(); });
    // One connection covers both budget buttons: they exclude each other, so by_pixels_ toggles
    // whichever of the two is clicked on.
    connect(by_pixels_, &QRadioButton::toggled, this, [this] { settings_changed(); });
    connect(parallax_, &QLineEdit::textChanged, this, [this] { settings_changed(); });
    connect(lens_step_, &QLineEdit::textChanged, this, [this] { settings_changed(); });
    connect(crop_, &QCheckBox::toggled, this, [this] { settings_changed(); });
    connect(job_, &QLineEdit::editingFinished, this, [this] { settings_changed(); });
    connect(picture_view_, &ViewWidget::pressed, this,
            [this](double fx, double fy) { picture_pressed(fx, fy); });
    connect(write_, &QPushButton::clicked, this, [this] { write_views(); });
    connect(cancel_, &QPushButton::clicked, this, [this] { task().cancel(); });

    animation_.setInterval(kFrameMs);
    connect(&animation_, &QTimer::timeout, this, [this] { show_frame(); });
}

// The live preview's task: the scene read, then the views made.
void ViewsPage::connect_preview_task() {
    // Which of the four shared results is set tells what has just ended: a pair's left picture, a
    // pair's wobble, a scene, or a scene's wobble. Each branch takes its result and resets the
    // pointer, as one left set would be mistaken for the result of the next work.
    connect(&preview_task_, &BackgroundTask::succeeded, this, [this] {
        if (pair_reading_) {
            // The size of the whole picture, not of the copy shown. A width of 0 stands for no
            // left picture read yet and holds back both clicks and the wobble, so this is what
            // lets them through.
            pair_width_ = pair_reading_size_->first;
            pair_height_ = pair_reading_size_->second;
            if (pair_source_->isChecked()) {
                picture_view_->set_view(to_qimage(*pair_reading_), aspect_of(*pair_reading_));
            }
            pair_reading_.reset();
            // The wobble is not started here but flagged, so that a newer change of the left
            // picture, tested first below, goes ahead of it.
            pair_wobble_pending_ = true;
        } else if (pair_making_) {
            pair_shown_ = std::move(pair_making_);
            pair_making_.reset();
            frames_ = pair_shown_->frames;
            // A fresh budget replaces that of an earlier scene, so show_frame() does not apply the
            // scene's crop to the pair's frames.
            frames_budget_ = ViewsBudget{};
            frames_budget_.shift.views = frames_.size();
            frame_ = 0;
            direction_ = 1;
            // While a run for the pair holds the right-hand view for its depth map, the finished
            // frames are kept but not shown over it.
            if (!pair_map_holds_view_) {
                show_frame();
                if (!animation_.isActive()) {
                    animation_.start();
                }
            }
        } else if (reading_) {
            scene_ = std::move(reading_);
            reading_.reset();
            picture_view_->set_view(to_qimage(scene_->picture), aspect_of(scene_->picture));
            // Flagged for the chain below, which then makes the wobble from the new scene with the
            // settings as they stand now.
            update_pending_ = true;
        } else if (making_) {
            frames_ = std::move(*making_);
            // The budget saved when this work started, not one read from the entries now: they may
            // have changed meanwhile, and the crop in show_frame() must match these frames.
            frames_budget_ = making_budget_;
            making_.reset();
            frame_ = 0;
            direction_ = 1;
            show_frame();
            if (!animation_.isActive()) {
                animation_.start();
            }
        }
        // At most one follow-up is started, and readings come before the wobbles that depend on
        // them. Flags further down stay raised and are looked at again when that work ends. The
        // failed and cancelled handlers keep the same order.
        if (pair_pending_) {
            pair_inputs_changed();
        } else if (pair_wobble_pending_) {
            start_pair_wobble();
        } else if (scene_pending_) {
            scene_inputs_changed();
        } else if (update_pending_) {
            start_update();
        }
    });
    connect(&preview_task_, &BackgroundTask::failed, this, [this](const QString& message) {
        // Noted before the resets below, since the pointers are the only record of which work
        // failed.
        const bool was_reading = reading_ != nullptr || pair_reading_ != nullptr;
        if (pair_reading_) {
            pair_key_.clear();  // the same file may be read again once mended
        }
        pair_reading_.reset();
        const bool was_pair_wobble = pair_making_ != nullptr;
        pair_making_.reset();
        reading_.reset();
        making_.reset();
        // A file that could not be read, or a pair's wobble that failed, is reported among the
        // step's messages. A failed wobble of a scene is only a matter of the preview and replaces
        // the line under it.
        if (was_reading || was_pair_wobble) {
            scene_key_.clear();  // the same files may be read again once mended
            messages_->error(message);
        } else {
            wobble_label_->setText(message);
        }
        if (pair_pending_) {
            pair_inputs_changed();
        } else if (pair_wobble_pending_) {
            start_pair_wobble();
        } else if (scene_pending_) {
            scene_inputs_changed();
        } else if (update_pending_ && scene_) {
            start_update();
        }
    });
    // A work cancelled for a change of the inputs gives way to the work that change asks for;
    // one cancelled for the close is the last.
    connect(&preview_task_, &BackgroundTask::cancelled, this, [this] {
        // The key was stored when the reading started, though the reading never finished. Left in
        // place, it would make a return to the same files look like a scene already read.
        if (reading_) {
            scene_key_.clear();
        }
        if (pair_reading_) {
            pair_key_.clear();
        }
        pair_reading_.reset();
        pair_making_.reset();
        reading_.reset();
        making_.reset();
        // The results are dropped even on closing, but no pending flag is followed, since
        // stop_work() is waiting for the task to be the last.
        if (stopping_) {
            return;
        }
        if (pair_pending_) {
            pair_inputs_changed();
        } else if (pair_wobble_pending_) {
            start_pair_wobble();
        } else if (scene_pending_) {
            scene_inputs_changed();
        } else if (update_pending_ && scene_) {
            start_update();
        }
    });
}

// The views written on the step's task, and the run's lines shown at the step.
void ViewsPage::connect_write_task() {
    // Shows the run's error text as program lines, then its output line by line as notes. Both
    // strings belong to the latest run and may be null before the first one, hence the empty
    // stand-by text.
    const auto show_run = [this] {
        messages_->show_program_lines(run_err_ ? *run_err_ : std::string(), "trelmo-views");
        std::istringstream out(run_out_ ? *run_out_ : std::string());
        std::string line;
        while (std::getline(out, line)) {
            messages_->note(text_of(line));
        }
    };
    connect(&task(), &BackgroundTask::succeeded, this, [this, show_run] {
        set_working(false);
        show_run();
        // Sent last, when the entries are open again and the run's lines are shown, so a receiver
        // finds the page in its settled state.
        emit views_written(output_->text().trimmed(), job_->text().trimmed());
    });
    show_work_endings(messages_, progress_, tr("Cancelled; no views were written."), show_run);
}

void ViewsPage::set_working(bool working) {
    // All inputs are switched first and then narrowed by source below. The other way round, this
    // loop would enable the entries that the source had just ruled out.
    for (QWidget* w : inputs_) {
        w->setEnabled(!working);
    }
    write_->setEnabled(!working);
    cancel_->setEnabled(working);
    if (!working) {
        const bool depth = depth_source_->isChecked();
        const bool pair = pair_source_->isChecked();
        picture_->setEnabled(depth);
        depth_->setEnabled(depth);
        // Off for a pair alone: write_options() passes the near side on for a layer file as well
        // as for a depth map.
        invert_->setEnabled(!pair);
        layers_->setEnabled(layer_source_->isChecked());
        for (QWidget* w :
             std::initializer_list<QWidget*>{left_, right_, mpo_, depth_out_, depth_out_button_}) {
            w->setEnabled(pair);
        }
        // A pair's parallax and key subject are the pair's own.
        focus_->setEnabled(!pair);
        parallax_->setEnabled(!pair);
    }
}

void ViewsPage::clear_refusal(const std::string& entry) {
    show_refusal(refusals_.at(entry), {});
}

void ViewsPage::source_changed() {
    // Asks busy() instead of assuming an idle page, so a change of source during a run does not
    // unlock the entries.
    set_working(busy());
    for (QWidget* w : pair_rows_) {
        w->setVisible(pair_source_->isChecked());
    }
    if (depth_source_->isChecked()) {
        wobble_label_->clear();
        // The pair's source puts its own picture in this view, so the scene still held is shown
        // again without reading its files anew.
        if (scene_) {
            picture_view_->set_view(to_qimage(scene_->picture), aspect_of(scene_->picture));
        }
        scene_inputs_changed();
    } else if (pair_source_->isChecked()) {
        animation_.stop();
        pair_map_holds_view_ = false;
        frames_.clear();
        picture_view_->set_view(QImage(), 1.0);
        wobble_view_->set_view(QImage(), 1.0);
        pair_key_.clear();  // the left picture is shown again
        pair_shown_.reset();
        wobble_label_->setText(
            tr("The live preview shows views of reduced copies of the pair once both pictures "
               "are chosen; the depth map estimated from the whole pictures shows here as the "
               "views are written. Click the left picture to choose the key subject (it stays on "
               "the print's surface)."));
        pair_inputs_changed();
    } else {
        animation_.stop();
        frames_.clear();
        wobble_label_->setText(
            tr("The live preview shows views made from a picture and its depth map; the views "
               "of a layer file are written as they are made."));
    }
}

// Starts the reading of the picture and depth map into a reduced scene; the wobble follows from
// the succeeded handler. It is called freely, by edits, the timer, the buttons and the ending
// handlers, and returns early when the source is another, a path is empty, or the same files are
// already dealt with.
void ViewsPage::scene_inputs_changed() {
    if (!depth_source_->isChecked()) {
        return;
    }
    const std::string picture = picture_->text().trimmed().toStdString();
    const std::string depth = depth_->text().trimmed().toStdString();
    if (picture.empty() || depth.empty()) {
        return;
    }
    // The line break keeps the two paths apart: without it "a" with "bc" and "ab" with "c" would
    // give the same key. The near side is part of the key because it is passed to reduce_scene(),
    // so changing it means reading again.
    const std::string key = picture + '\n' + depth + (invert_->isChecked() ? "\ninverted" : "");
    // An equal key counts only while nothing is pending. With a request pending, the reading under
    // this key has been cancelled, so going back to the first file must still lead to a new
    // reading.
    if (key == scene_key_ && !scene_pending_) {
        return;  // read already, or being read
    }
    // The work cannot be replaced while it runs. It is cancelled, and its ending handler calls
    // this method again, which reads the entries afresh; three edits made during the wait
    // therefore lead to one reading.
    if (preview_task_.running()) {
        scene_pending_ = true;
        preview_task_.cancel();
        return;
    }
    scene_pending_ = false;
    scene_key_ = key;
    picture_folder_ = folder_of(picture_);
    clear_refusal(kPictureEntry);
    clear_refusal(kDepthEntry);
    // What was said of the files read before no longer holds (unless views are being written).
    if (!busy()) {
        messages_->clear();
    }
    // The work holds its own share of this object, so a handler may reset reading_ without pulling
    // the memory from under it.
    reading_ = std::make_shared<WobbleScene>();
    making_.reset();
    const bool invert = invert_->isChecked();
    // The work gets copies of the entries and this pointer, because widgets may be touched only on
    // the window's thread. Its notes and warnings are queued to the thread of messages, and with
    // messages as the context Qt drops those still queued when it is destroyed.
    StepMessages* messages = messages_;
    preview_task_.start([picture, depth, invert, messages, reading = reading_](
                            const CancelToken& cancel, Progress&) {
        ViewMessages told;
        told.note = [messages](const std::string& n) {
            QMetaObject::invokeMethod(
                messages, [messages, s = QString::fromStdString(n)] { messages->note(s); },
                Qt::QueuedConnection);
        };
        told.warning = [messages](const std::string& w) {
            QMetaObject::invokeMethod(
                messages, [messages, s = QString::fromStdString(w)] { messages->warn(s); },
                Qt::QueuedConnection);
        };
        *reading = reduce_scene(picture, depth, invert, kWobbleWidth, told, cancel);
    });
}

void ViewsPage::settings_changed() {
    if (pair_source_->isChecked()) {
        pair_wobble_changed();
        return;
    }
    // A wobble under way is not cancelled for a new setting. It ends and is shown, and the flag
    // then starts one more with the latest entries, however many changes came in between.
    update_pending_ = true;
    if (scene_ && !preview_task_.running()) {
        start_update();
    }
}

// Checks the entries shared by the preview and the run, and fills job when a job file is given and
// readable. It goes on after the first refusal, so every wrong entry is marked at once, and
// returns nothing if there was one.
std::optional<ViewsOptions> ViewsPage::budget_options(std::optional<EngineJob>& job) {
    for (const char* entry : {kViewsEntry, kParallaxEntry, kLensStepEntry, kJobEntry}) {
        clear_refusal(entry);
    }
    bool ok = true;
    ViewsOptions o;
    o.crop = crop_->isChecked();
    // A job chosen gives the count, the format and the lens width, whichever budget is used.
    const std::string jobfile = job_->text().trimmed().toStdString();
    const bool by_lens = by_lens_->isChecked();
    if (!jobfile.empty()) {
        try {
            job = read_engine_job(jobfile);
            o.job = jobfile;
        } catch (const Error& e) {
            show_refusal(refusals_.at(kJobEntry), text_of(e.what()));
            ok = false;
        }
    } else if (by_lens) {
        show_refusal(refusals_.at(kJobEntry), tr("Choose the job whose lenses measure the step."));
        ok = false;
    }
    const std::string views_text = views_->text().trimmed().toStdString();
    if (!views_text.empty()) {
        const std::optional<double> n = parse_number(views_text);
        // The tests are made on the double, before the cast, so an out-of-range number never
        // reaches it: 12 passes, 12.5 differs from its floor, 1 is too small, and an infinity is
        // above kMaxViews.
        if (!n || *n != std::floor(*n) || *n < 2 || *n > static_cast<double>(kMaxViews)) {
            show_refusal(refusals_.at(kViewsEntry),
                         tr("The view count must be a whole number from 2 to %1.").arg(kMaxViews));
            ok = false;
        } else {
            o.views = static_cast<std::size_t>(*n);
        }
    }
    // A pair goes to the lens step whichever budget button is checked, because its parallax entry
    // is not used. An empty parallax leaves the option unset, so that choose_budget() picks the
    // value.
    if (!by_lens && !pair_source_->isChecked()) {
        const std::string px = parallax_->text().trimmed().toStdString();
        if (!px.empty()) {
            const std::optional<double> v = parse_number(px);
            if (!v || *v < 0) {
                show_refusal(refusals_.at(kParallaxEntry),
                             tr("The parallax must be a number of pixels, 0 or more."));
                ok = false;
            } else {
                o.parallax = *v;
            }
        }
    } else {
        const std::optional<double> step = parse_number(lens_step_->text().trimmed().toStdString());
        // Written as a negated comparison so that a value that is not a number is refused too,
        // along with 0 and negative steps.
        if (!step || !(*step > 0)) {
            show_refusal(refusals_.at(kLensStepEntry),
                         tr("The step must be a number of lens widths above 0."));
            ok = false;
        } else {
            o.lens_step = *step;
        }
    }
    // Set for every source, which is why settings_budget() can use the focus without testing for
    // it.
    o.focus = focus_->value();
    if (!ok) {
        return std::nullopt;
    }
    return o;
}

// Works out the budget for the whole picture's size, not the reduced copy's, so the preview shows
// the parallax and crop of the views to be written. Warnings are handed back to the caller, while
// a refusal is shown beside its entry and gives no budget.
std::optional<ViewsBudget> ViewsPage::settings_budget(std::size_t full_width,
                                                      std::size_t full_height,
                                                      QStringList& warnings) {
    std::optional<EngineJob> job;
    const std::optional<ViewsOptions> o = budget_options(job);
    if (!o) {
        return std::nullopt;
    }
    // The budget trelmo-views chooses for these options.
    try {
        return choose_budget(
            *o, job, BudgetPicture{full_width, full_height, picture_->text().toStdString()},
            *o->focus, [&warnings](const std::string& w) { warnings.push_back(text_of(w)); });
    } catch (const Error& e) {
        // The refusal goes to the entry that decided the budget: the parallax when one was typed
        // or there is no job, otherwise the job.
        show_refusal(refusals_.at(o->job.empty() || o->parallax ? kParallaxEntry : kJobEntry),
                     text_of(e.what()));
        return std::nullopt;
    }
}

// Makes the wobble of the scene at hand. It may be called at any time: without a scene or with
// another source it does nothing, and during other work it leaves the flag for the ending handler.
void ViewsPage::start_update() {
    if (!scene_ || !depth_source_->isChecked()) {
        return;
    }
    if (preview_task_.running()) {
        update_pending_ = true;
        return;
    }
    update_pending_ = false;
    QStringList warnings;
    const std::optional<ViewsBudget> budget =
        settings_budget(scene_->full_width, scene_->full_height, warnings);
    if (!budget) {
        wobble_label_->setText(tr("No preview for these settings; see beside the entries."));
        return;
    }
    const ViewShift* shift = &budget->shift;
    making_ = std::make_shared<std::vector<Image>>();
    making_budget_ = *budget;
    // The work gets a share of the scene and a copy of the shift; budget is a local variable and
    // is gone before the work ends.
    preview_task_.start(
        [scene = scene_, shift = *shift, making = making_](const CancelToken& cancel, Progress&) {
            *making = wobble_views(*scene, shift, cancel);
        });
    QString line = tr("%1 views, parallax %2 px, focus %3 (the preview: %4 x %5 pixels)")
                       .arg(shift->views)
                       .arg(shift->parallax, 0, 'f', 1)
                       .arg(shift->focus, 0, 'f', 3)
                       .arg(scene_->width())
                       .arg(scene_->height());
    if (budget->crop > 0) {
        line += tr("; %1 columns cropped off each side").arg(budget->crop);
    }
    for (const QString& w : warnings) {
        line += QStringLiteral("\n") + tr("warning: %1").arg(w);
    }
    wobble_label_->setText(line);
}

void ViewsPage::show_frame() {
    if (frames_.empty()) {
        return;
    }
    const Image& f = frames_[std::min(frame_, frames_.size() - 1)];
    QImage shown = to_qimage(f);
    // The columns --crop takes off the full views, scaled to the copy.
    const auto crop = static_cast<int>(
        std::lround(static_cast<double>(frames_budget_.crop) * (scene_ ? scene_->scale() : 1.0)));
    // A crop that would leave no column is passed over, since a copy of zero or negative width
    // would give no picture to show.
    if (crop > 0 && 2 * crop < shown.width()) {
        shown = shown.copy(crop, 0, shown.width() - 2 * crop, shown.height());
    }
    wobble_view_->set_view(shown, static_cast<double>(shown.width()) / shown.height());
    // Back and forth: 1 .. N .. 1.
    if (frames_.size() > 1) {
        // With four views frame_ runs 0, 1, 2, 3, 2, 1, 0, 1: the direction turns at an end before
        // the step, so the end views are not shown twice in a row. A single view is left still by
        // the test above.
        if (frame_ + 1 >= frames_.size()) {
            direction_ = -1;
        } else if (frame_ == 0) {
            direction_ = 1;
        }
        // Added as signed numbers, because -1 cannot be added to an unsigned index without a wrap.
        frame_ = static_cast<std::size_t>(static_cast<long>(frame_) + direction_);
    }
}

// Starts the reading of the left picture, or of the MPO file's first frame, for display. An MPO
// path takes precedence over the two pictures. The wobble is left to the succeeded handler, as it
// needs the size found here.
void ViewsPage::pair_inputs_changed() {
    if (!pair_source_->isChecked()) {
        return;
    }
    AlignOptions a;
    a.mpo = entry_text(mpo_);
    a.left = entry_text(left_);
    // Naming the left file twice gives the list its two files even before a right picture is
    // chosen; the work takes the first and ignores the other.
    a.right = a.left;  // only the left picture is shown
    a.pair = a.mpo.empty();
    // The prefix keeps the same path apart when it moves from the left picture's entry to the MPO
    // entry, since it is then listed in another way.
    const std::string key = a.pair ? a.left : "MPO\n" + a.mpo;
    if (key.empty() || (a.pair && a.left.empty()) || (key == pair_key_ && !pair_pending_)) {
        return;
    }
    key_.reset();  // it was a point of another picture
    // Cleared before the test for running work, so from this moment a click cannot set a key
    // subject by the old picture's size, even while the new reading waits its turn.
    pair_width_ = 0;
    pair_height_ = 0;
    if (preview_task_.running()) {
        pair_pending_ = true;
        preview_task_.cancel();
        return;
    }
    pair_pending_ = false;
    pair_key_ = key;
    picture_folder_ = folder_of(a.pair ? left_ : mpo_);
    clear_refusal(a.pair ? kLeftEntry : kMpoEntry);
    if (!busy()) {
        messages_->clear();
    }
    pair_reading_ = std::make_shared<Image>();
    pair_reading_size_ = std::make_shared<std::pair<std::size_t, std::size_t>>();
    preview_task_.start([a, reading = pair_reading_, size = pair_reading_size_](
                            const CancelToken& cancel, Progress&) {
        // The size is taken from the whole frame and the copy for the screen made after it,
        // because clicks are turned into pixels of the whole picture.
        const std::vector<FrameSource> sources = list_frames(a);
        const DecodedImage left = load_frame(sources.front(), cancel);
        *size = {left.image.width(), left.image.height()};
        *reading = screen_copy(align::prepare_frame(left.image, sources.front().name));
    });
}

void ViewsPage::pair_pressed(double fx, double fy) {
    // Refused until the left picture's size is known, and during a run, whose options were already
    // taken.
    if (pair_width_ == 0 || busy()) {
        return;
    }
    const std::size_t x = pixel_at(fx, pair_width_);
    const std::size_t y = pixel_at(fy, pair_height_);
    key_ = std::pair{x, y};
    messages_->note(
        tr("Key subject at the left picture's pixel %1,%2: it stays on the print's surface.")
            .arg(x)
            .arg(y));
    pair_wobble_changed();
}

// Asks for a new wobble of the pair and gives the right-hand view back to it, ending the depth
// map's hold on it.
void ViewsPage::pair_wobble_changed() {
    if (!pair_source_->isChecked()) {
        return;
    }
    pair_map_holds_view_ = false;
    pair_wobble_pending_ = true;
    if (preview_task_.running()) {
        // Only a wobble of the pair is cancelled, being out of date. A reading of the left picture
        // is still wanted and is left to finish; the flag then starts the wobble.
        if (pair_making_) {
            preview_task_.cancel();  // made again for the new entries once it stops
        }
        return;
    }
    start_pair_wobble();
}

void ViewsPage::start_pair_wobble() {
    // Lowered before the tests, so a request that cannot be met yet does not linger. The missing
    // picture asks again by itself when it is chosen or read.
    pair_wobble_pending_ = false;
    if (!pair_source_->isChecked() || pair_width_ == 0 || preview_task_.running()) {
        return;
    }
    ViewsOptions o;
    o.mpo = entry_text(mpo_);
    o.left = entry_text(left_);
    o.right = entry_text(right_);
    o.pair = o.mpo.empty();
    std::error_code ec;
    // An MPO file holds both pictures, so only two separate files need a right path, and one that
    // exists.
    if (o.pair && (o.right.empty() || !fs::is_regular_file(o.right, ec))) {
        return;  // the right picture not chosen yet
    }
    if (key_) {
        o.key_x = static_cast<double>(key_->first);
        o.key_y = static_cast<double>(key_->second);
    }
    std::optional<EngineJob> job;
    const std::optional<ViewsOptions> budget = budget_options(job);
    if (!budget) {
        wobble_label_->setText(tr("No preview for these settings; see beside the entries."));
        return;
    }
    // A count typed comes first, then the job's, then the default. The checked options serve only
    // for this count here, though a refused entry among them still stops the preview.
    const std::size_t views = budget->views ? *budget->views
                              : job         ? job_view_count(*job)
                                            : kDefaultViews;
    pair_making_ = std::make_shared<PairWobble>();
    preview_task_.start([o, views, making = pair_making_](const CancelToken& cancel, Progress&) {
        *making = pair_wobble(o, views, kWobbleWidth, cancel);
    });
    wobble_label_->setText(tr("%1 views of reduced copies of the pair (the preview: at most %2 "
                              "pixels wide); the views are written from the whole pictures.")
                               .arg(views)
                               .arg(kWobbleWidth));
}

void ViewsPage::picture_pressed(double fx, double fy) {
    if (pair_source_->isChecked()) {
        pair_pressed(fx, fy);
        return;
    }
    if (!scene_ || busy()) {
        return;
    }
    const std::size_t x = pixel_at(fx, scene_->full_width);
    const std::size_t y = pixel_at(fy, scene_->full_height);
    try {
        // The focus is looked up at the full size from the depth map's file, with the near side as
        // set, and not taken from the reduced scene.
        const double f = focus_at(depth_->text().trimmed().toStdString(), scene_->full_width,
                                  scene_->full_height, x, y, invert_->isChecked());
        // The box rounds to three decimals, 0.4567 to 0.457, and a changed value sends
        // valueChanged, which remakes the wobble through settings_changed(). No separate call is
        // needed.
        focus_->setValue(f);
        messages_->note(tr("Focus %1: the depth around the picture's pixel %2,%3.")
                            .arg(f, 0, 'f', 3)
                            .arg(x)
                            .arg(y));
    } catch (const Error& e) {
        messages_->error(text_of(e.what()));
    }
}

// Fills o for a stereo pair and reports whether it can be run. The checks go on after a refusal,
// and budget_options() is called even then, so all the entries in need of a change are marked in
// one go.
bool ViewsPage::pair_write_options(ViewsOptions& o) {
    bool ok = true;
    o.mpo = entry_text(mpo_);
    if (!o.mpo.empty()) {
        if (!left_->text().trimmed().isEmpty() || !right_->text().trimmed().isEmpty()) {
            show_refusal(refusals_.at(kMpoEntry),
                         tr("Give the two pictures or one MPO file, not both."));
            ok = false;
        }
    } else {
        o.pair = true;
        o.left = entry_text(left_);
        o.right = entry_text(right_);
        for (const auto& [entry, path] :
             {std::pair{kLeftEntry, o.left}, std::pair{kRightEntry, o.right}}) {
            if (path.empty()) {
                show_refusal(refusals_.at(entry), tr("Choose the file, or one MPO file below."));
                ok = false;
            }
        }
    }
    o.outdir = entry_text(output_);
    if (o.outdir.empty()) {
        show_refusal(refusals_.at(kOutputEntry), tr("Choose the folder for the views."));
        ok = false;
    }
    o.write_depth = entry_text(depth_out_);
    std::optional<EngineJob> job;
    const std::optional<ViewsOptions> budget = budget_options(job);
    if (!ok || !budget) {
        return false;
    }
    o.views = budget->views;
    o.lens_step = budget->lens_step;
    o.job = budget->job;
    o.crop = budget->crop;
    o.between = true;
    // An unset key subject leaves both options unset as well; the point is in pixels of the whole
    // left picture, as pair_pressed() stored it.
    if (key_) {
        o.key_x = static_cast<double>(key_->first);
        o.key_y = static_cast<double>(key_->second);
    }
    return true;
}

std::optional<ViewsOptions> ViewsPage::write_options() {
    // The four entries not listed here, the views, parallax, lens step and job, are cleared by
    // budget_options(), so between them no old refusal survives a new attempt.
    for (const char* entry : {kPictureEntry, kDepthEntry, kLayersEntry, kLeftEntry, kRightEntry,
                              kMpoEntry, kDepthOutEntry, kOutputEntry}) {
        clear_refusal(entry);
    }
    ViewsOptions o;
    if (pair_source_->isChecked()) {
        if (!pair_write_options(o)) {
            return std::nullopt;
        }
        return o;
    }
    bool ok = true;
    std::size_t width = 0;
    std::size_t height = 0;
    if (depth_source_->isChecked()) {
        o.picture = picture_->text().trimmed().toStdString();
        o.depth_map = depth_->text().trimmed().toStdString();
        for (const auto& [entry, path] :
             {std::pair{kPictureEntry, o.picture}, std::pair{kDepthEntry, o.depth_map}}) {
            if (path.empty()) {
                show_refusal(refusals_.at(entry), tr("Choose the file."));
                ok = false;
                continue;
            }
            try {
                // Probing both files finds an unreadable one before the run starts. Only the
                // picture's size is kept, as the budget is measured on the picture.
                const ImageSize size = probe_image_size(path);
                // One side is made a std::string so that the names are compared by their text; two
                // char pointers would be compared by address.
                if (entry == std::string(kPictureEntry)) {
                    width = size.width;
                    height = size.height;
                }
            } catch (const Error& e) {
                show_refusal(refusals_.at(entry), text_of(e.what()));
                ok = false;
            }
        }
    } else {
        o.layers = layers_->text().trimmed().toStdString();
        if (o.layers.empty()) {
            show_refusal(refusals_.at(kLayersEntry), tr("Choose the layer file."));
            ok = false;
        } else {
            try {
                const std::vector<LayerEntry> layers = read_layer_file(o.layers);
                // The first layer's file stands for the size of the picture when the budget is
                // chosen.
                const ImageSize size = probe_image_size(layers.front().file);
                width = size.width;
                height = size.height;
            } catch (const Error& e) {
                show_refusal(refusals_.at(kLayersEntry), text_of(e.what()));
                ok = false;
            }
        }
    }
    o.outdir = output_->text().trimmed().toStdString();
    if (o.outdir.empty()) {
        show_refusal(refusals_.at(kOutputEntry), tr("Choose the folder for the views."));
        ok = false;
    }
    std::optional<EngineJob> job;
    const std::optional<ViewsOptions> budget = budget_options(job);
    QStringList warnings;  // the run tells them again
    // settings_budget() stands last because width and height are still 0 when a file was refused.
    // Its result is only tested, to refuse a bad budget beforehand; the run gets the options
    // themselves.
    if (!ok || !budget || !settings_budget(width, height, warnings)) {
        return std::nullopt;
    }
    o.invert_depth = invert_->isChecked();
    o.focus = budget->focus;
    o.views = budget->views;
    o.parallax = budget->parallax;
    o.lens_step = budget->lens_step;
    o.job = budget->job;
    o.crop = budget->crop;
    o.quiet = false;
    return o;
}

// Checks the entries, remembers the folders and starts the run, after a question if the folder
// already holds views. The folders are stored only once the options have passed, so a refused
// attempt does not change where the next dialog opens.
void ViewsPage::write_views() {
    if (busy()) {
        return;
    }
    messages_->clear();
    const std::optional<ViewsOptions> options = write_options();
    if (!options) {
        return;
    }
    picture_folder_ = folder_of(depth_source_->isChecked()         ? picture_
                                : layer_source_->isChecked()       ? layers_
                                : mpo_->text().trimmed().isEmpty() ? left_
                                                                   : mpo_);
    output_folder_ = std::filesystem::path(options->outdir).parent_path().string();
    if (!job_->text().trimmed().isEmpty()) {
        job_folder_ = folder_of(job_);
    }
    const std::vector<std::string> old = sequence_files_in(options->outdir);
    if (old.empty()) {
        start_writing(*options, false);
        return;
    }
    // A folder of views already: replaced only when the user says so.
    const QString folder = text_of(quoted_path_for_message(options->outdir));
    // The answer comes after this function has returned, so the options are captured by copy. What
    // is written is what was checked here, even if the entries are edited while the question
    // stands.
    messages_->ask(tr("Replace the views?"),
                   tr("%1 holds views already (%2 files: %3 ... %4). Replace them with the new "
                      "views? The folder's other files stay.")
                       .arg(folder)
                       .arg(old.size())
                       .arg(text_of(old.front()), text_of(old.back())),
                   [this, o = *options, folder](bool yes) {
                       if (yes) {
                           start_writing(o, true);
                       } else {
                           messages_->note(tr("The views in %1 are kept.").arg(folder));
                       }
                   });
}

void ViewsPage::start_writing(const ViewsOptions& options, bool replace) {
    // Tested again because another run may have started while the question was waiting for its
    // answer.
    if (busy()) {
        return;
    }
    // New strings for each run: the work writes to its own share of them, and the page reads them
    // when the task has ended.
    run_out_ = std::make_shared<std::string>();
    run_err_ = std::make_shared<std::string>();
    set_working(true);
    if (options.from_pair()) {
        // The wobble stops and the hold is set, so that neither the timer nor a preview ending
        // during the run draws over the depth map.
        animation_.stop();
        pair_map_holds_view_ = true;
        wobble_view_->set_view(QImage(), 1.0);
    }
    // The pair's depth map, shown beside the left picture as soon as the run has estimated it.
    const PairMapHook on_map = [page = this](const Image& map) {
        QMetaObject::invokeMethod(
            page,
            [page, shown = grey16_of(map)] {
                page->wobble_view_->set_view(shown,
                                             static_cast<double>(shown.width()) / shown.height());
            },
            Qt::QueuedConnection);
    };
    task().start([o = options, replace, on_map, out_text = run_out_, err_text = run_err_](
                     const CancelToken& cancel, Progress& progress) {
        // The old views wait aside until the new ones are in place, and come back otherwise.
        std::optional<SetAside> aside;
        // Kept outside the run's call so that it spans everything below: a cancel, a failure or an
        // exception leaves through its destructor, which brings the old views back.
        if (replace) {
            aside.emplace(o.outdir);
        }
        std::ostringstream out;
        std::ostringstream err;
        const int status = o.from_pair() ? run_pair_views(o, out, err, cancel, progress, on_map)
                                         : run_views(o, out, err, cancel, progress);
        *out_text = out.str();
        // Tested before the status, so a cancelled run ends as cancelled whatever status it
        // returned. Its output is handed over already, but run_err_ stays empty.
        if (cancel.cancelled()) {
            throw Cancelled();
        }
        *err_text = err.str();
        // The error text is stored before this, so show_run has the run's reason to show although
        // the exception carries none.
        if (status != 0) {
            throw Error("");  // its reason is the run's own line
        }
        // Reached only after a run that succeeded and was not cancelled; from here on the old
        // views cannot be brought back.
        if (aside) {
            aside->discard();
        }
    });
}

// The three keys must stay the same as in remember(), or a folder stored there would not be found
// again here.
void ViewsPage::restore(const WorkshopState& state) {
    picture_folder_ = state_value(state, "views picture folder");
    job_folder_ = state_value(state, "views job folder");
    output_folder_ = state_value(state, "views output folder");
}

void ViewsPage::remember(WorkshopState& state) const {
    state["views picture folder"] = picture_folder_;
    state["views job folder"] = job_folder_;
    state["views output folder"] = output_folder_;
}

}  // namespace trelmo
