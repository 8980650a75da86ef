// The preview step's entries, the print read or the folder interlaced on the background task,
// and the panel that shows the result.
#include "workshop/preview_page.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMetaObject>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <cmath>
#include <filesystem>

#include "base/error.h"
#include "base/message_text.h"
#include "base/number_text.h"
#include "imaging/codecs/codec.h"
#include "job/engine_job.h"
#include "preview/folder_preview.h"
#include "preview/preview_args.h"
#include "preview/preview_panel.h"
#include "preview/view_widget.h"
#include "workshop/job_file_offer.h"
#include "workshop/step_messages.h"
#include "workshop/step_prompt.h"

namespace trelmo {

namespace {

// Keys of refusals_, filled in build(); lookups use at(), which throws for a key that was not
// added there.
const char* const kPrintEntry = "print";
const char* const kJobEntry = "job";
const char* const kFolderEntry = "folder";
const char* const kViewsEntry = "views";

// Runs `action` on the thread of `target` at its next event run.
template <typename F>
void post(QObject* target, F action) {
    QMetaObject::invokeMethod(target, std::move(action), Qt::QueuedConnection);
}

}  // namespace

PreviewPage::PreviewPage(DialogBackend& dialogs, QWidget* parent) : StepPage(dialogs, parent) {
    build();
}

void PreviewPage::build() {
    auto* layout = new QVBoxLayout(this);
    auto* grid = new QGridLayout();
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);
    // The edit and button come in as references to the member pointers, so each call also sets
    // those members. Editing an entry clears the refusal in its own row.
    const auto add_row = [&](int row, const QString& label, QLineEdit*& edit, QPushButton*& choose,
                             const char* entry) {
        grid->addWidget(new QLabel(label, this), row, 0);
        edit = new QLineEdit(this);
        grid->addWidget(edit, row, 1);
        choose = new QPushButton(tr("Choose..."), this);
        grid->addWidget(choose, row, 2);
        QLabel* refusal = refusal_label(this);
        refusals_[entry] = refusal;
        grid->addWidget(refusal, row, 3);
        clear_when_edited(edit, refusal);
    };
    add_row(0, tr("Print"), print_, choose_print_, kPrintEntry);
    add_row(1, tr("Job file"), job_, choose_job_, kJobEntry);
    add_row(2, tr("Sequence folder"), folder_, choose_folder_, kFolderEntry);
    grid->addWidget(new QLabel(tr("Views"), this), 3, 0);
    views_ = new QLineEdit(this);
    views_->setPlaceholderText(tr("the count the print was made with, when no folder tells"));
    grid->addWidget(views_, 3, 1);
    QLabel* views_refusal = refusal_label(this);
    refusals_[kViewsEntry] = views_refusal;
    grid->addWidget(views_refusal, 3, 3);
    clear_when_edited(views_, views_refusal);
    layout->addLayout(grid);

    open_ = new QPushButton(tr("Open print"), this);
    preview_folder_ = new QPushButton(tr("Preview this folder"), this);
    cancel_ = new QPushButton(tr("Cancel"), this);
    progress_ = add_action_row(layout, {open_, preview_folder_, cancel_});

    messages_ = new StepMessages(this);
    layout->addWidget(messages_);
    panel_place_ = new QVBoxLayout();
    layout->addLayout(panel_place_, 1);
    // Touches every entry and button, so it has to come after they are all created.
    set_working(false);
    for (const auto& [name, entry] : std::initializer_list<std::pair<const char*, QWidget*>>{
             {"print", print_}, {"job", job_}, {"folder", folder_}, {"views", views_}}) {
        keep_entry(name, entry);
    }

    // editingFinished comes on Enter or when focus leaves, not on each key, so the files are not
    // read while a path is half typed. setText does not emit it, so code that fills the print
    // entry calls print_changed() itself when it wants the checks.
    connect(print_, &QLineEdit::editingFinished, this, [this] { print_changed(); });
    connect(job_, &QLineEdit::editingFinished, this, [this] { check_print_entry(); });
    connect(choose_print_, &QPushButton::clicked, this, [this] {
        // An empty result means nothing was chosen, and the job already offered is then left
        // alone.
        if (!choose_file(print_, tr("Open print"), print_folder_, "print images",
                         "*.tif *.tiff *.png *.jpg *.jpeg")
                 .isEmpty()) {
            print_changed();
        }
    });
    connect(choose_job_, &QPushButton::clicked, this,
            [this] { choose_file(job_, tr("Open job file"), job_folder_, "text files", ".txt"); });
    connect(choose_folder_, &QPushButton::clicked, this,
            [this] { choose_folder(folder_, tr("Choose the sequence folder"), sequence_folder_); });
    connect(open_, &QPushButton::clicked, this, [this] { open_print(); });
    connect(preview_folder_, &QPushButton::clicked, this, [this] { open_folder(); });
    connect(cancel_, &QPushButton::clicked, this, [this] { task().cancel(); });

    // The work fills opened_ and this shows it. The entries are enabled first, so they are usable
    // again whatever show_model() finds.
    connect(&task(), &BackgroundTask::succeeded, this, [this] {
        set_working(false);
        show_model();
    });
    show_work_endings(messages_, progress_, tr("Cancelled."));
}

// Cancel is enabled exactly when the rest is disabled, so the entries cannot be edited under a
// running task.
void PreviewPage::set_working(bool working) {
    for (QWidget* w :
         std::initializer_list<QWidget*>{print_, job_, folder_, views_, choose_print_, choose_job_,
                                         choose_folder_, open_, preview_folder_}) {
        w->setEnabled(!working);
    }
    cancel_->setEnabled(working);
}

void PreviewPage::clear_refusals() {
    for (auto& [entry, label] : refusals_) {
        show_refusal(label, {});
    }
}

// Reacts to a new print: offers the job file found for it, then checks the two together. An empty
// print entry changes nothing, not even an earlier offer.
void PreviewPage::print_changed() {
    const std::string print = print_->text().trimmed().toStdString();
    if (print.empty()) {
        return;
    }
    print_folder_ = folder_of(print_);
    // A job entry the user typed stays; one offered for an earlier print is replaced.
    if (!job_->text().isEmpty() && job_->text() != offered_job_) {
        check_print_entry();
        return;
    }
    const std::string offer = offered_job_file(print);
    offered_job_ = QString::fromStdString(offer);
    // With nothing to offer this empties the entry, so the job of an earlier print is not left
    // beside the new one.
    job_->setText(offered_job_);
    if (!offer.empty()) {
        messages_->note(tr("The job file %1 beside the print is offered; choose another if it is "
                           "not the print's job.")
                            .arg(QString::fromStdString(quoted_path_for_message(offer))));
    }
    check_print_entry();
}

// Shows under the print what is wrong with it, alone or together with the job. It reads the
// image's size, and with a readable job asks whether that size fits. Nothing is opened, and a good
// result clears an older refusal.
void PreviewPage::check_print_entry() {
    const std::string print = print_->text().trimmed().toStdString();
    const std::string jobfile = job_->text().trimmed().toStdString();
    if (print.empty()) {
        show_refusal(refusals_.at(kPrintEntry), {});
        return;
    }
    QString why;
    try {
        const ImageSize size = probe_image_size(print);
        if (!jobfile.empty()) {
            std::optional<EngineJob> job;
            try {
                job = read_engine_job(jobfile);
            } catch (const Error&) {
                // The job file's own fault is told beside it when the print is opened.
            }
            if (job) {
                // The counts themselves are not used; the call is made for the Error it throws,
                // which the outer catch turns into the refusal beside the print.
                print_view_counts(*job, static_cast<std::int64_t>(size.width),
                                  static_cast<std::int64_t>(size.height), print, jobfile);
            }
        }
    } catch (const Error& e) {
        why = QString::fromStdString(e.what());
    }
    // With no error `why` is still empty, and that clears the label.
    show_refusal(refusals_.at(kPrintEntry), why);
}

// Fills the entries for a print made elsewhere in the program, without opening it. While a task
// runs the offer is ignored, so the entries keep matching the work in progress.
void PreviewPage::offer_print(const QString& print, const QString& jobfile, const QString& sequence,
                              const PressOptions& press) {
    if (busy()) {
        return;
    }
    offered_print_ = print;
    // Kept together with offered_print_: open_print() applies these settings only while the print
    // entry still names that print.
    offered_press_ = press;
    print_->setText(print);
    job_->setText(jobfile);
    // Marks the job as offered, not typed, so choosing another print later may replace it.
    offered_job_ = jobfile;
    folder_->setText(sequence);
    views_->clear();
    clear_refusals();
}

// Starts afresh from a print alone and opens it at once when a job file is found for it and the
// print has no refusal. Otherwise the entries stay filled for the user to complete.
void PreviewPage::take_print_file(const QString& print) {
    if (busy()) {
        return;
    }
    messages_->clear();
    print_->setText(print);
    // The job entry and the remembered offer are both emptied before print_changed(), so that it
    // looks for a job instead of treating the old text as typed by the user.
    job_->clear();
    offered_job_.clear();
    folder_->clear();
    views_->clear();
    print_changed();
    if (!job_->text().isEmpty() && refusal_text_empty()) {
        open_print();
    }
}

bool PreviewPage::refusal_text_empty() const {
    // isHidden() tells whether the label itself was hidden. isVisible() would also be false
    // whenever the page around it is not on show, and would make a refused print look accepted.
    return refusals_.at(kPrintEntry)->isHidden();
}

// Checks every entry before giving up, so all refusals show together, then reads the print on the
// background task. The result comes back through opened_ to show_model().
void PreviewPage::open_print() {
    if (busy()) {
        return;
    }
    messages_->clear();
    clear_refusals();
    if (job_->text().trimmed().isEmpty()) {
        // One more try at finding a job file for the print; if there is none, the empty job entry
        // is refused below.
        print_changed();
    }
    PreviewArgs args;
    args.print = print_->text().trimmed().toStdString();
    args.jobfile = job_->text().trimmed().toStdString();
    // The sequence folder, when one is chosen, tells the view count and the picture.
    args.sequence = folder_->text().trimmed().toStdString();
    // The print the print step made: inside its marks' borders, the print of its bleed job.
    if (!offered_print_.isEmpty() && print_->text().trimmed() == offered_print_) {
        args.bleed_mm = offered_press_.bleed_mm;
        args.marks = offered_press_.marks;
        args.slug = offered_press_.slug;
    }
    bool ok = true;
    if (args.print.empty()) {
        show_refusal(refusals_.at(kPrintEntry), tr("Choose the print."));
        ok = false;
    } else {
        try {
            // Only tries whether the image can be read; the size is not kept. Failing here puts
            // the message beside the entry instead of ending a started task.
            probe_image_size(args.print);
        } catch (const Error& e) {
            show_refusal(refusals_.at(kPrintEntry), QString::fromStdString(e.what()));
            ok = false;
        }
    }
    if (args.jobfile.empty()) {
        show_refusal(refusals_.at(kJobEntry), tr("Choose the print's job file."));
        ok = false;
    } else {
        try {
            read_engine_job(args.jobfile);
        } catch (const Error& e) {
            show_refusal(refusals_.at(kJobEntry), QString::fromStdString(e.what()));
            ok = false;
        }
    }
    const std::string views = views_->text().trimmed().toStdString();
    if (!views.empty()) {
        const std::optional<double> n = parse_number(views);
        // 12 passes; 2.5, 0 and a count above the limit are refused. A NaN fails too, as it never
        // equals its own floor, and the upper limit stops infinity, so the cast below is always in
        // range.
        if (!n || *n != std::floor(*n) || *n < 1 || *n > static_cast<double>(kMaxPreviewViews)) {
            show_refusal(
                refusals_.at(kViewsEntry),
                tr("The view count must be a whole number from 1 to %1.").arg(kMaxPreviewViews));
            ok = false;
        } else {
            args.views = static_cast<std::int64_t>(*n);
        }
    }
    if (!ok) {
        return;
    }
    // Neither a sequence folder nor a count: the count the print was made with is guessed
    // (from images beside the job file, or the finest that fits), and said to be a guess.
    count_guessed_ = args.sequence.empty() && !args.views;
    // Remembered only once the entries have passed, so a refused path does not become the folder
    // the next file choice starts from.
    print_folder_ = folder_of(print_);
    job_folder_ = folder_of(job_);
    // A new holder for each run, shared by the page and the task. The lambda keeps its own
    // reference, so the holder lives as long as the work may write to it.
    opened_ = std::make_shared<std::optional<PreviewModel>>();
    set_working(true);
    messages_->note(tr("Reading %1 ...").arg(QString::fromStdString(path_for_message(args.print))));
    // The arguments are captured by value, so the work does not touch the widgets, which belong to
    // the window's thread.
    task().start([args, opened = opened_](const CancelToken& cancel, Progress& progress) {
        *opened = open_preview(args, progress, cancel);
    });
}

// Interlaces the sequence folder for the job and shows the result. The print and Views entries
// take no part. The job and the folder are both checked before returning, so both refusals can
// show at once.
void PreviewPage::open_folder() {
    if (busy()) {
        return;
    }
    messages_->clear();
    clear_refusals();
    const std::string jobfile = job_->text().trimmed().toStdString();
    const std::string folder = folder_->text().trimmed().toStdString();
    std::optional<EngineJob> job;
    if (jobfile.empty()) {
        show_refusal(refusals_.at(kJobEntry),
                     tr("Choose the job file to interlace the folder for."));
    } else {
        try {
            job = read_engine_job(jobfile);
        } catch (const Error& e) {
            show_refusal(refusals_.at(kJobEntry), QString::fromStdString(e.what()));
        }
    }
    std::error_code ec;
    bool folder_ok = false;
    if (folder.empty()) {
        // The error_code form does not throw: a path that is missing or cannot be looked at gives
        // false and is refused like a plain file.
        show_refusal(refusals_.at(kFolderEntry), tr("Choose the sequence folder."));
    } else if (!std::filesystem::is_directory(folder, ec)) {
        show_refusal(
            refusals_.at(kFolderEntry),
            tr("%1 is not a folder.").arg(QString::fromStdString(quoted_path_for_message(folder))));
    } else {
        folder_ok = true;
    }
    if (!job || !folder_ok) {
        return;
    }
    job_folder_ = folder_of(job_);
    sequence_folder_ = folder;
    opened_ = std::make_shared<std::optional<PreviewModel>>();
    set_working(true);
    // A local copy of the pointer lets the lambdas capture it alone and not the page.
    StepMessages* messages = messages_;
    task().start([job = *job, folder, messages, opened = opened_](const CancelToken& cancel,
                                                                  Progress& progress) {
        StepPrompt prompt(messages, cancel);
        JobRunHooks hooks;
        hooks.progress = &progress;
        // The hooks post their text instead of calling the messages directly, since the work runs
        // off the window's thread. Each text is converted to a QString first, so the queued call
        // holds its own copy and not a reference to the caller's string.
        hooks.on_stage = [messages](const std::string& stage) {
            post(messages, [messages, s = QString::fromStdString(stage)] { messages->note(s); });
        };
        hooks.on_colour_note = [messages](const std::string& note) {
            post(messages, [messages, s = QString::fromStdString(note)] { messages->note(s); });
        };
        hooks.on_warning = [messages](const std::string& warning) {
            post(messages, [messages, s = QString::fromStdString(warning)] { messages->warn(s); });
        };
        *opened = preview_folder(job, folder, prompt, hooks, cancel);
    });
}

// Replaces the panel with one for the model just made. A task that left no model changes nothing,
// and the earlier panel stays.
void PreviewPage::show_model() {
    if (!opened_ || !*opened_) {
        return;
    }
    // The old panel is taken out of the layout and deleted first, so at most one panel exists and
    // panel_ never points to a deleted one.
    if (panel_ != nullptr) {
        panel_place_->removeWidget(panel_);
        delete panel_;
        panel_ = nullptr;
    }
    if (count_guessed_) {
        PreviewModel& m = **opened_;
        // The prefix stays in the model given to the panel. It is 9 characters long, and substr(9)
        // below cuts it off again because the warning already says "is a guess"; change the two
        // together.
        m.views_source = "a guess: " + m.views_source;
        messages_->warn(tr("The print was made with how many views? %1 is a guess (%2). Choose "
                           "its sequence folder or type its count in Views and open it again, "
                           "or pick the count below.")
                            .arg(m.views)
                            .arg(QString::fromStdString(m.views_source.substr(9))));
        count_guessed_ = false;
    }
    panel_ = new PreviewPanel(std::move(**opened_), this);
    // The model has been moved into the panel, so the holder is let go and the emptied model
    // cannot be shown again.
    opened_.reset();
    wrap_without_widening(panel_->status_label());
    panel_place_->addWidget(panel_);
    // Gives the view the keyboard at once, so the arrow keys named in the note below work without
    // a click.
    panel_->view_widget()->setFocus();
    messages_->note(
        tr("Move the eye with the slider, the mouse wheel over the view or the left "
           "and right keys."));
}

// The keys must match those written by remember(), or a folder is silently lost between runs.
void PreviewPage::restore(const WorkshopState& state) {
    print_folder_ = state_value(state, "preview print folder");
    job_folder_ = state_value(state, "preview job folder");
    sequence_folder_ = state_value(state, "preview sequence folder");
}

void PreviewPage::remember(WorkshopState& state) const {
    state["preview print folder"] = print_folder_;
    state["preview job folder"] = job_folder_;
    state["preview sequence folder"] = sequence_folder_;
}

}  // namespace trelmo
