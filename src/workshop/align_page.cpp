// The align step's entries, its preview of the alignment on a task of its own, and the
// frames written by the run of trelmo-align on the step's task.
#include "workshop/align_page.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <filesystem>

#include "base/error.h"
#include "preview/qimage_of.h"
#include "preview/view_widget.h"
#include "workshop/step_messages.h"

namespace trelmo {

namespace {

// build() files each entry's refusal label under one of these keys and options() looks it up with
// at(), which throws for a key that was never added, so both must use the same constants.
const char* const kFolderEntry = "folder";
const char* const kLeftEntry = "left";
const char* const kRightEntry = "right";
const char* const kMpoEntry = "mpo";
const char* const kKeyEntry = "key";
const char* const kOutputEntry = "output";
// The time each frame stays in view: five frames swing there and back in 8 steps, which is 960 ms.
constexpr int kFrameMs = 120;

// The casts keep the fraction: 3000 by 2000 gives 1.5, where whole-number division would give 1.
// The height must not be zero.
double aspect_of(const Image& image) {
    return static_cast<double>(image.width()) / static_cast<double>(image.height());
}

QString text_of(const std::string& s) {
    return QString::fromStdString(s);
}

}  // namespace

AlignPage::AlignPage(DialogBackend& dialogs, QWidget* parent)
    : StepPage(dialogs, parent), preview_task_(this) {
    // The entries must exist before source_changed(), which reads the radio buttons and enables
    // the fields through their pointers.
    build();
    source_changed();
}

AlignPage::~AlignPage() {
    // The preview's thread is joined while the page is still whole. Its queued end is then dropped
    // with the task, so no handler runs on a page that is being destroyed.
    preview_task_.cancel_and_wait();
}

void AlignPage::stop_work() {
    // The preview is told to stop before the wait for the step's task, so that both can wind down
    // at once. The preview's handlers run later, when its queued end is delivered, and only then
    // is the page set back to idle.
    preview_task_.cancel();
    task().cancel_and_wait();
    preview_task_.cancel_and_wait();
}

void AlignPage::build() {
    auto* layout = new QVBoxLayout(this);
    auto* grid = new QGridLayout();
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);
    int row = 0;
    // Lays one row: label, entry, optional button, refusal. `edit` is a reference to the page's
    // member, which is set here; the choosers read that member only when clicked. An empty
    // `choose`, as for the key subject, leaves the button out. `row` is captured by reference and
    // advances with each call, so the order of the calls is the order on the page.
    const auto add_entry = [&](const QString& label, QLineEdit*& edit, const char* entry,
                               std::function<void()> choose) {
        grid->addWidget(new QLabel(label, this), row, 0);
        edit = new QLineEdit(this);
        grid->addWidget(edit, row, 1);
        if (choose) {
            auto* button = new QPushButton(tr("Choose..."), this);
            grid->addWidget(button, row, 2);
            connect(button, &QPushButton::clicked, this, std::move(choose));
            inputs_.push_back(button);
        }
        QLabel* refusal = refusal_label(this);
        refusals_[entry] = refusal;
        grid->addWidget(refusal, row++, 3);
        inputs_.push_back(edit);
    };

    by_folder_ = new QRadioButton(tr("A folder of frames"), this);
    by_pair_ = new QRadioButton(tr("A stereo pair"), this);
    by_mpo_ = new QRadioButton(tr("An MPO file"), this);
    auto* sources = new QButtonGroup(this);
    auto* source_row = new QHBoxLayout();
    for (QRadioButton* b : {by_folder_, by_pair_, by_mpo_}) {
        sources->addButton(b);
        source_row->addWidget(b);
        inputs_.push_back(b);
    }
    source_row->addStretch(1);
    // Checked before toggled() is connected further down: source_changed() would otherwise run
    // while the entries it enables do not exist yet.
    by_folder_->setChecked(true);
    grid->addLayout(source_row, row++, 0, 1, 4);

    const QString pictures = QStringLiteral("*.jpg *.jpeg *.png *.tif *.tiff");
    add_entry(tr("Frames folder"), folder_, kFolderEntry,
              [this] { choose_folder(folder_, tr("Choose the folder of frames"), input_folder_); });
    add_entry(tr("Left picture"), left_, kLeftEntry, [this, pictures] {
        choose_file(left_, tr("Open the left picture"), input_folder_, "pictures",
                    pictures.toStdString());
    });
    add_entry(tr("Right picture"), right_, kRightEntry, [this, pictures] {
        choose_file(right_, tr("Open the right picture"), input_folder_, "pictures",
                    pictures.toStdString());
    });
    add_entry(tr("MPO file"), mpo_, kMpoEntry, [this] {
        choose_file(mpo_, tr("Open the MPO file"), input_folder_, "MPO files", "*.mpo *.MPO");
    });
    add_entry(tr("Key subject X,Y"), key_, kKeyEntry, {});
    key_->setPlaceholderText(tr("the central fifth's median, or click the reference frame"));
    no_exposure_ = new QCheckBox(tr("Leave the exposure as it is"), this);
    no_crop_ = new QCheckBox(tr("Keep the reference's size (no crop)"), this);
    auto* checks = new QHBoxLayout();
    checks->addWidget(no_exposure_);
    checks->addWidget(no_crop_);
    checks->addStretch(1);
    grid->addLayout(checks, row++, 0, 1, 4);
    inputs_.push_back(no_exposure_);
    inputs_.push_back(no_crop_);
    add_entry(tr("Aligned frames folder"), output_, kOutputEntry, [this] {
        choose_folder(output_, tr("Choose the folder for the aligned frames"), output_folder_);
    });
    layout->addLayout(grid);

    show_ = new QPushButton(tr("Show alignment"), this);
    write_ = new QPushButton(tr("Write aligned frames"), this);
    cancel_ = new QPushButton(tr("Cancel"), this);
    progress_ = add_action_row(layout, {show_, write_, cancel_});
    messages_ = new StepMessages(this);
    layout->addWidget(messages_);

    auto* captions = new QHBoxLayout();
    for (const QString& caption : {tr("The reference frame: click the key subject"),
                                   tr("The frames as shot"), tr("The frames aligned")}) {
        captions->addWidget(new QLabel(caption, this), 1);
    }
    layout->addLayout(captions);
    auto* shown = new QHBoxLayout();
    reference_view_ = new ViewWidget(this);
    reference_view_->setCursor(Qt::CrossCursor);
    reference_view_->setToolTip(tr("The reference frame: click the key subject."));
    before_view_ = new ViewWidget(this);
    before_view_->setToolTip(tr("The frames as shot"));
    after_view_ = new ViewWidget(this);
    after_view_->setToolTip(tr("The frames aligned"));
    for (ViewWidget* v : {reference_view_, before_view_, after_view_}) {
        shown->addWidget(v, 1);
    }
    layout->addLayout(shown, 1);
    report_ = new QPlainTextEdit(this);
    report_->setReadOnly(true);
    // A longer report loses lines from its top, not its end.
    report_->setMaximumBlockCount(200);
    layout->addWidget(report_);
    // Gives the page its idle state, with Cancel off and only the chosen source's entry on. It
    // touches every input and button, so it has to follow their creation.
    set_working(false);

    for (QRadioButton* b : {by_folder_, by_pair_, by_mpo_}) {
        // One change of source fires this twice, for the button going off and for the one going
        // on. source_changed() reads the buttons afresh each time, so the repeat changes nothing.
        connect(b, &QRadioButton::toggled, this, [this] { source_changed(); });
    }
    connect(show_, &QPushButton::clicked, this, [this] { show_alignment(); });
    connect(write_, &QPushButton::clicked, this, [this] { write_frames(); });
    connect(cancel_, &QPushButton::clicked, this, [this] {
        // Whichever task is running hears this. Setting the idle one's token has no lasting
        // effect, because start() resets it.
        task().cancel();
        preview_task_.cancel();
    });
    connect(reference_view_, &ViewWidget::pressed, this,
            [this](double fx, double fy) { reference_pressed(fx, fy); });
    animation_.setInterval(kFrameMs);
    connect(&animation_, &QTimer::timeout, this, [this] { show_frame(); });

    connect(&preview_task_, &BackgroundTask::succeeded, this, [this] {
        // finish() has joined the worker before this signal, so nothing else writes to the result
        // now and running() is already false, which lets set_working(false) enable the entries.
        // shown_ is replaced only here, never by a preview that is still being made.
        shown_ = std::move(making_);
        making_.reset();
        set_working(false);
        report_->setPlainText(text_of([this] {
            std::string all;
            for (const std::string& line : shown_->lines) {
                all += line;
                all += '\n';
            }
            return all;
        }()));
        for (const std::string& w : shown_->warnings) {
            messages_->warn(text_of(w));
        }
        const Image& ref = shown_->before[shown_->reference];
        reference_view_->set_view(to_qimage(ref), aspect_of(ref));
        // frame_ may still point into an earlier preview with more frames, so the swing starts
        // again from the first. That frame is drawn at once instead of after the first tick.
        frame_ = 0;
        direction_ = 1;
        show_frame();
        animation_.start();
    });
    connect(&preview_task_, &BackgroundTask::failed, this, [this](const QString& message) {
        // Only the unfinished result is let go: shown_ and its animation stay, so the last
        // alignment that succeeded remains in view.
        making_.reset();
        set_working(false);
        messages_->error(message);
    });
    connect(&preview_task_, &BackgroundTask::cancelled, this, [this] {
        making_.reset();
        set_working(false);
    });

    // Reads what the worker left in the two shared strings, which are null until the first run. A
    // run that printed nothing leaves the report as it was.
    const auto show_run = [this] {
        messages_->show_program_lines(run_err_ ? *run_err_ : std::string(), "trelmo-align");
        if (run_out_ && !run_out_->empty()) {
            report_->setPlainText(text_of(*run_out_));
        }
    };
    connect(&task(), &BackgroundTask::succeeded, this, [this, show_run] {
        set_working(false);
        show_run();
        // The output entry was disabled for the whole run, so its text still names the folder that
        // was written.
        messages_->note(tr("The aligned frames are in %1.").arg(output_->text().trimmed()));
        emit frames_written(output_->text().trimmed());
    });
    show_work_endings(messages_, progress_, tr("Cancelled; no frames were written."), show_run);
}

void AlignPage::set_working(bool working) {
    // `working` covers the moment before a task's thread exists, as in write_frames(). Passing
    // false is not enough to free the page while either task still runs.
    const bool any = working || preview_task_.running() || task().running();
    for (QWidget* w : inputs_) {
        w->setEnabled(!any);
    }
    show_->setEnabled(!any);
    write_->setEnabled(!any);
    cancel_->setEnabled(any);
    if (!any) {
        // Comes after the loop, which has just enabled the entries of all three sources: this
        // turns the unchosen ones off again.
        source_changed();
    }
}

void AlignPage::source_changed() {
    // A choice is not applied during work, as that would enable an entry too early;
    // set_working(false) calls this again at the end.
    if (busy() || preview_task_.running()) {
        return;
    }
    folder_->setEnabled(by_folder_->isChecked());
    left_->setEnabled(by_pair_->isChecked());
    right_->setEnabled(by_pair_->isChecked());
    mpo_->setEnabled(by_mpo_->isChecked());
}

// Gathers the entries, or returns nothing when one is refused. It goes on after the first refusal,
// so a stereo pair with both pictures empty shows two at once. Only the chosen source is read, and
// text left in the others is ignored. `output` is false for a preview, which may go ahead without
// an output folder.
std::optional<AlignOptions> AlignPage::options(bool output) {
    for (auto& [entry, label] : refusals_) {
        show_refusal(label, {});
    }
    AlignOptions o;
    bool ok = true;
    const auto need = [&](QLineEdit* edit, const char* entry, const QString& refusal) {
        const std::string text = edit->text().trimmed().toStdString();
        if (text.empty()) {
            show_refusal(refusals_.at(entry), refusal);
            ok = false;
        }
        return text;
    };
    if (by_folder_->isChecked()) {
        o.sequence = need(folder_, kFolderEntry, tr("Choose the folder of frames."));
    } else if (by_pair_->isChecked()) {
        o.pair = true;
        o.left = need(left_, kLeftEntry, tr("Choose the left picture."));
        o.right = need(right_, kRightEntry, tr("Choose the right picture."));
    } else {
        o.mpo = need(mpo_, kMpoEntry, tr("Choose the MPO file."));
    }
    const std::string key = key_->text().trimmed().toStdString();
    if (!key.empty()) {
        try {
            // The command's own parser judges the point, so the page accepts just what `--key`
            // accepts. Only key_x and key_y are copied, so the "in" and "out" passed along have no
            // effect. An empty entry skips this and keeps the defaults of AlignOptions.
            const AlignOptions k = parse_align_options({"--key", key, "in", "out"});
            o.key_x = k.key_x;
            o.key_y = k.key_y;
        } catch (const AlignUsageError&) {
            show_refusal(refusals_.at(kKeyEntry),
                         tr("The key subject is X,Y: a point of the reference frame in pixels."));
            ok = false;
        }
    }
    o.no_exposure = no_exposure_->isChecked();
    o.no_crop = no_crop_->isChecked();
    o.outdir = output ? need(output_, kOutputEntry, tr("Choose the folder for the aligned frames."))
                      : output_->text().trimmed().toStdString();
    if (!ok) {
        return std::nullopt;
    }
    return o;
}

void AlignPage::show_alignment() {
    if (busy() || preview_task_.running()) {
        return;
    }
    messages_->clear();
    const std::optional<AlignOptions> o = options(false);
    if (!o) {
        return;
    }
    // The worker gets its own share of the result and a copy of the options, so it never touches
    // the page or its widgets.
    making_ = std::make_shared<AlignPreview>();
    preview_task_.start([o = *o, making = making_](const CancelToken& cancel, Progress&) {
        *making = make_align_preview(o, cancel);
    });
    set_working(true);
}

void AlignPage::show_frame() {
    if (!shown_ || shown_->before.empty()) {
        return;
    }
    const std::size_t n = shown_->before.size();
    // `after` is read at the same index, so it must be as long as `before`.
    const std::size_t i = std::min(frame_, n - 1);
    before_view_->set_view(to_qimage(shown_->before[i]), aspect_of(shown_->before[i]));
    after_view_->set_view(to_qimage(shown_->after[i]), aspect_of(shown_->after[i]));
    // The direction turns at either end before the step is taken, so frame_ stays within 0 and n -
    // 1: three frames show as 0, 1, 2, 1, 0. A single frame stays still.
    if (n > 1) {
        if (frame_ + 1 >= n) {
            direction_ = -1;
        } else if (frame_ == 0) {
            direction_ = 1;
        }
        frame_ = static_cast<std::size_t>(static_cast<long>(frame_) + direction_);
    }
}

void AlignPage::reference_pressed(double fx, double fy) {
    if (!shown_ || busy() || preview_task_.running()) {
        return;
    }
    // Turns a fraction of the view into a pixel index of the full-size frame: with 4000 pixels,
    // 0.5 gives 2000, 1.0 is held to 3999 and a negative value gives 0. `n` must be at least 1, or
    // n - 1 wraps round.
    const auto at = [](double f, std::size_t n) {
        return std::min(n - 1, static_cast<std::size_t>(std::max(0.0, f) * static_cast<double>(n)));
    };
    const std::size_t x = at(fx, shown_->full_width);
    const std::size_t y = at(fy, shown_->full_height);
    // The click goes through the key entry, so the new preview and a later write both use the same
    // point.
    key_->setText(QStringLiteral("%1,%2").arg(x).arg(y));
    show_alignment();
}

void AlignPage::write_frames() {
    if (busy() || preview_task_.running()) {
        return;
    }
    messages_->clear();
    const std::optional<AlignOptions> o = options(true);
    if (!o) {
        return;
    }
    // Both folders are noted before the run, so they are kept even when it fails or is cancelled.
    // For the output it is the parent: "/a/b/out" leaves "/a/b".
    input_folder_ =
        by_folder_->isChecked() ? o->sequence : folder_of(by_pair_->isChecked() ? left_ : mpo_);
    output_folder_ = std::filesystem::path(o->outdir).parent_path().string();
    // New strings for each run, so that show_run cannot show an earlier run's text. The worker
    // shares them and fills them before it ends; the page reads them after the join.
    run_out_ = std::make_shared<std::string>();
    run_err_ = std::make_shared<std::string>();
    set_working(true);
    task().start([o = *o, out_text = run_out_, err_text = run_err_](const CancelToken& cancel,
                                                                    Progress& progress) {
        std::ostringstream out;
        std::ostringstream err;
        const int status = run_align(o, out, err, cancel, progress);
        *out_text = out.str();
        // Tested before the status, so a cancelled run ends as cancelled() whatever it returned.
        // Its error text is not copied, and run_err_ stays empty.
        if (cancel.cancelled()) {
            throw Cancelled();
        }
        *err_text = err.str();
        // run_align() reports failure by its status, while the task knows only what is thrown:
        // without this throw, a failed run would be announced as frames written.
        if (status != 0) {
            throw Error("");  // its reason is the run's own line
        }
    });
}

void AlignPage::restore(const WorkshopState& state) {
    // The keys must match those in remember(). Only the folders where the choosers open are kept,
    // not the entries themselves.
    input_folder_ = state_value(state, "align input folder");
    output_folder_ = state_value(state, "align output folder");
}

void AlignPage::remember(WorkshopState& state) const {
    state["align input folder"] = input_folder_;
    state["align output folder"] = output_folder_;
}

}  // namespace trelmo
