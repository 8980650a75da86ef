// The pitch-test step's widgets, its checks before the work and the work itself.
#include "workshop/pitch_test_page.h"

#include <QApplication>
#include <QButtonGroup>
#include <QClipboard>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <filesystem>
#include <system_error>

#include "base/message_text.h"
#include "base/number_text.h"
#include "imaging/text_render.h"
#include "job/chart_job.h"
#include "job/job_tables.h"
#include "workshop/step_messages.h"

namespace trelmo {

namespace {

// The pause in typing after which a job file typed is read.
constexpr int kJobTypingPauseMs = 400;

// Falls back to the key itself when no job field has it, so that the row still has a text.
QString label_of(const std::string& key) {
    for (const FieldDef& f : job_fields()) {
        if (f.key == key) {
            return QString::fromStdString(f.label);
        }
    }
    return QString::fromStdString(key);
}

}  // namespace

// build() checks the first radio button before any signal is connected, so the handlers have not
// run yet. Calling both here brings the job entries and the band count in line with the initial
// state.
PitchTestPage::PitchTestPage(DialogBackend& dialogs, QWidget* parent) : StepPage(dialogs, parent) {
    build();
    source_changed();
    range_changed();
}

// The order matters. The build_ methods create the widgets and fill refusals_ and values_;
// set_working() then reaches into nearly all of them, the band table included, and keep_entries()
// walks values_. Calling either earlier would use null pointers or miss entries. The signals are
// connected last, so that building does not set off the handlers.
void PitchTestPage::build() {
    auto* layout = new QVBoxLayout(this);
    auto* intro = new QLabel(
        tr("A chart of bands, one per pitch, each printed as a job at that measured pitch "
           "would print it. Print it at the job's densities without scaling, lay the lens "
           "sheet on it and tilt it: the band that turns evenly black, then white, matches "
           "the sheet. Enter that band's used lpic as the job's measured pitch."),
        this);
    intro->setWordWrap(true);
    layout->addWidget(intro);

    auto* grid = new QGridLayout();
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);
    int row = 0;
    build_job(grid, row);
    build_range_and_output(grid, row);
    layout->addLayout(grid);
    build_actions(layout);
    set_working(false);
    keep_entries();
    connect_inputs();
    connect_work();
}

// Puts the label in the grid's last column and files it under the entry's name. The rest of the
// page looks labels up with at(), which throws for an unknown name, so an entry that
// check_pitch_test() can refuse needs a label added here first.
void PitchTestPage::add_refusal(QGridLayout* grid, const std::string& entry, int row) {
    QLabel* label = refusal_label(this);
    refusals_[entry] = label;
    grid->addWidget(label, row, 3);
}

// The job's values: from a job file, or typed.
void PitchTestPage::build_job(QGridLayout* grid, int& row) {
    from_file_ = new QRadioButton(tr("Values from a job file"), this);
    typed_ = new QRadioButton(tr("Values typed"), this);
    auto* source = new QButtonGroup(this);
    source->addButton(from_file_);
    source->addButton(typed_);
    from_file_->setChecked(true);
    auto* sources = new QHBoxLayout();
    sources->addWidget(from_file_);
    sources->addWidget(typed_);
    sources->addStretch(1);
    grid->addLayout(sources, row++, 0, 1, 4);

    grid->addWidget(new QLabel(tr("Job file"), this), row, 0);
    jobfile_ = new QLineEdit(this);
    grid->addWidget(jobfile_, row, 1);
    choose_job_ = new QPushButton(tr("Choose..."), this);
    grid->addWidget(choose_job_, row, 2);
    add_refusal(grid, kJobFileEntry, row++);
    clear_when_edited(jobfile_, refusals_.at(kJobFileEntry));

    // One row per key, with the key naming both the edit and its refusal. job_file_changed() looks
    // up "hppi", "vppi", "fw" and "marginh" in values_ with at(), so these four must stay among
    // the keys.
    for (const std::string& key : chart_job_keys()) {
        grid->addWidget(new QLabel(label_of(key), this), row, 0);
        auto* edit = new QLineEdit(this);
        values_[key] = edit;
        grid->addWidget(edit, row, 1);
        add_refusal(grid, key, row++);
        clear_when_edited(edit, refusals_.at(key));
    }
}

// The pitches FROM, TO, STEP with the band count, and the chart's file.
void PitchTestPage::build_range_and_output(QGridLayout* grid, int& row) {
    grid->addWidget(new QLabel(tr("Pitches"), this), row, 0);
    auto* range = new QHBoxLayout();
    from_ = new QLineEdit(this);
    to_ = new QLineEdit(this);
    step_ = new QLineEdit(this);
    range->addWidget(new QLabel(tr("from"), this));
    range->addWidget(from_);
    range->addWidget(new QLabel(tr("to"), this));
    range->addWidget(to_);
    range->addWidget(new QLabel(tr("step"), this));
    range->addWidget(step_);
    grid->addLayout(range, row, 1);
    band_count_ = new QLabel(this);
    band_count_->setWordWrap(true);
    grid->addWidget(band_count_, row, 2);
    add_refusal(grid, kRangeEntry, row++);
    // The three pitches share one refusal, so editing any of them clears it.
    for (QLineEdit* edit : {from_, to_, step_}) {
        clear_when_edited(edit, refusals_.at(kRangeEntry));
    }

    grid->addWidget(new QLabel(tr("Chart file"), this), row, 0);
    output_ = new QLineEdit(this);
    grid->addWidget(output_, row, 1);
    choose_output_ = new QPushButton(tr("Choose..."), this);
    grid->addWidget(choose_output_, row, 2);
    add_refusal(grid, kOutputEntry, row++);
    clear_when_edited(output_, refusals_.at(kOutputEntry));
}

// "Make chart" with its progress and messages, the bands and "Copy used lpic".
void PitchTestPage::build_actions(QVBoxLayout* layout) {
    make_ = new QPushButton(tr("Make chart"), this);
    cancel_ = new QPushButton(tr("Cancel"), this);
    progress_ = add_action_row(layout, {make_, cancel_});
    progress_->setTextVisible(true);

    messages_ = new StepMessages(this);
    layout->addWidget(messages_);

    bands_ = new QTableWidget(0, 2, this);
    bands_->setHorizontalHeaderLabels({tr("Pitch"), tr("Used lpic")});
    bands_->horizontalHeader()->setStretchLastSection(true);
    bands_->verticalHeader()->hide();
    // Selecting whole rows lets a click in either column choose the band, and single selection
    // leaves copy_used_lpic() one row to read.
    bands_->setSelectionBehavior(QAbstractItemView::SelectRows);
    bands_->setSelectionMode(QAbstractItemView::SingleSelection);
    bands_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    layout->addWidget(bands_, 1);
    auto* copy_row = new QHBoxLayout();
    copy_ = new QPushButton(tr("Copy used lpic"), this);
    copy_->setEnabled(false);
    copy_row->addWidget(copy_);
    copy_row->addStretch(1);
    layout->addLayout(copy_row);
}

void PitchTestPage::keep_entries() {
    for (const auto& [name, entry] :
         std::initializer_list<std::pair<const char*, QWidget*>>{{"from job file", from_file_},
                                                                 {"typed", typed_},
                                                                 {"job file", jobfile_},
                                                                 {"from", from_},
                                                                 {"to", to_},
                                                                 {"step", step_},
                                                                 {"chart", output_}}) {
        keep_entry(name, entry);
    }
    // The prefix sets these names apart from the fixed ones above: the key "hppi" is kept as
    // "value hppi".
    for (const auto& [key, edit] : values_) {
        keep_entry("value " + key, edit);
    }
}

void PitchTestPage::connect_inputs() {
    // One connection serves both buttons. They exclude each other, so choosing typed values
    // switches this one off and toggles it as well.
    connect(from_file_, &QRadioButton::toggled, this, [this] { source_changed(); });
    // Enter or leaving the entry reads the file without waiting for the pause. Unlike the timer
    // below, this does not first test that the file exists, so a wrong path gets its refusal here.
    connect(jobfile_, &QLineEdit::editingFinished, this, [this] { job_file_changed(); });
    // A job file typed shows its values as soon as it names a file and the typing pauses.
    job_typed_.setSingleShot(true);
    job_typed_.setInterval(kJobTypingPauseMs);
    connect(&job_typed_, &QTimer::timeout, this, [this] {
        std::error_code ec;
        // A path still half typed names no file and is passed over silently, instead of showing a
        // refusal in the middle of typing. The error code keeps a failed lookup from throwing out
        // of the handler.
        if (std::filesystem::is_regular_file(jobfile_->text().trimmed().toStdString(), ec)) {
            job_file_changed();
        }
    });
    // Starting a running timer begins its interval again, so the 400 ms count from the last
    // change. Text set by the program starts it too.
    connect(jobfile_, &QLineEdit::textChanged, this, [this] { job_typed_.start(); });
    connect(choose_job_, &QPushButton::clicked, this, [this] {
        if (!choose_file(jobfile_, tr("Open job file"), job_folder_, "text files", ".txt")
                 .isEmpty()) {
            job_file_changed();
        }
    });
    connect(choose_output_, &QPushButton::clicked, this, [this] {
        choose_output(output_, tr("Save the chart as"), chart_folder_, "tif files", ".tif");
    });
    for (QLineEdit* edit : {from_, to_, step_}) {
        connect(edit, &QLineEdit::textChanged, this, [this] { range_changed(); });
    }
    connect(make_, &QPushButton::clicked, this, [this] { make_chart(); });
    // This only asks the work to stop. The entries stay locked until the task reports how it
    // ended.
    connect(cancel_, &QPushButton::clicked, this, [this] { task().cancel(); });
    connect(bands_, &QTableWidget::itemSelectionChanged, this,
            [this] { copy_->setEnabled(!bands_->selectedItems().isEmpty() && !busy()); });
    connect(copy_, &QPushButton::clicked, this, [this] { copy_used_lpic(); });
}

// The task joins its thread before it emits succeeded, and emits it on the window's thread. The
// bands behind made_ are therefore complete and no longer written to when they are read here,
// without a lock.
void PitchTestPage::connect_work() {
    connect(&task(), &BackgroundTask::succeeded, this, [this] {
        set_working(false);
        const std::vector<PitchBand>& bands = *made_;
        // Row k shows band k. Both cells hold plain text, and copy_used_lpic() later takes the
        // number from the cell, so what is copied is exactly what is shown.
        bands_->setRowCount(static_cast<int>(bands.size()));
        for (std::size_t k = 0; k < bands.size(); ++k) {
            const int r = static_cast<int>(k);
            bands_->setItem(r, 0, new QTableWidgetItem(QString::fromStdString(bands[k].label)));
            bands_->setItem(
                r, 1,
                new QTableWidgetItem(QString::fromStdString(format_number(bands[k].used_lpic))));
        }
        messages_->note(tr("The chart is in %1.").arg(made_output_));
        if (const std::string w = equal_bands_warning(bands); !w.empty()) {
            messages_->warn(QString::fromStdString(w));
        }
        messages_->note(
            tr("Choose the band that looked even through the sheet, then Copy used "
               "lpic."));
    });
    show_work_endings(messages_, progress_, tr("Cancelled; no chart was written."));
}

// Two conditions meet here: everything that feeds the chart is locked during work, and of the two
// job sources only the chosen one is open. With a job file chosen and no work running, the file
// entry is enabled and the typed values are greyed out but still readable. Cancel is the reverse
// of the rest. A new input widget has to be added here, or it stays editable while a chart is
// made.
void PitchTestPage::set_working(bool working) {
    for (QWidget* w : std::initializer_list<QWidget*>{from_file_, typed_, from_, to_, step_,
                                                      output_, choose_output_, make_}) {
        w->setEnabled(!working);
    }
    const bool file = from_file_->isChecked();
    jobfile_->setEnabled(!working && file);
    choose_job_->setEnabled(!working && file);
    for (auto& [key, edit] : values_) {
        edit->setEnabled(!working && !file);
    }
    cancel_->setEnabled(working);
    copy_->setEnabled(!working && !bands_->selectedItems().isEmpty());
}

void PitchTestPage::source_changed() {
    // Passes the present state on rather than false, so that a change of source cannot unlock the
    // entries during work.
    set_working(busy());
    if (from_file_->isChecked()) {
        job_file_changed();
    } else {
        // With typed values the job file no longer counts, so a refusal left from it would
        // mislead.
        show_refusal(refusals_.at(kJobFileEntry), {});
    }
}

void PitchTestPage::job_file_changed() {
    // The file's values are shown in the typed entries, so that switching to typed values
    // starts from them.
    const std::string path = jobfile_->text().trimmed().toStdString();
    // In typed mode the entries belong to the user, and reading the file would overwrite them. An
    // empty path is no mistake yet, so it gets no refusal here.
    if (!from_file_->isChecked() || path.empty()) {
        return;
    }
    // Taken before the file is read, so the folder is kept even when the file is refused.
    job_folder_ = folder_of(jobfile_);
    for (const std::string& key : chart_job_keys()) {
        show_refusal(refusals_.at(key), {});
    }
    try {
        // The whole file is read before the first entry is set. If reading throws, the entries
        // keep their earlier values and the refusal appears beside the job file.
        const PitchChartJob job = read_chart_job(path);
        values_.at("hppi")->setText(QString::fromStdString(format_number(job.hppi)));
        values_.at("vppi")->setText(QString::fromStdString(format_number(job.vppi)));
        values_.at("fw")->setText(QString::fromStdString(format_number(job.fw)));
        values_.at("marginh")->setText(QString::fromStdString(format_number(job.marginh)));
        show_refusal(refusals_.at(kJobFileEntry), {});
    } catch (const Error& e) {
        show_refusal(refusals_.at(kJobFileEntry), QString::fromStdString(e.what()));
    }
}

void PitchTestPage::range_changed() {
    const std::string from = from_->text().toStdString();
    const std::string to = to_->text().toStdString();
    const std::string step = step_->text().toStdString();
    // With all three empty there is nothing to count and the label is blank. As soon as one is
    // filled, band_count_text() gets the texts as they stand, unfinished ones included.
    if (from.empty() && to.empty() && step.empty()) {
        band_count_->clear();
        return;
    }
    band_count_->setText(QString::fromStdString(band_count_text(from, to, step)));
}

// Gathers both sources, whichever is chosen; from_job_file tells the check which one counts. The
// two paths are trimmed, so a space pasted after a file name does no harm, while the numbers go on
// as typed.
PitchTestEntries PitchTestPage::entries() const {
    PitchTestEntries e;
    e.from_job_file = from_file_->isChecked();
    e.jobfile = jobfile_->text().trimmed().toStdString();
    for (const auto& [key, edit] : values_) {
        e.typed[key] = edit->text().toStdString();
    }
    e.from = from_->text().toStdString();
    e.to = to_->text().toStdString();
    e.step = step_->text().toStdString();
    e.output = output_->text().trimmed().toStdString();
    return e;
}

// Everything that can be refused is settled here on the window's thread: first the entries, then
// the font. Until both have passed, the bands of an earlier chart stay in the table. After that
// the table is emptied, the entries are locked and the work starts; connect_work() takes over when
// it ends.
void PitchTestPage::make_chart() {
    if (busy()) {
        return;
    }
    messages_->clear();
    // Old refusals go first, so that those left standing after the check all come from this
    // attempt.
    for (auto& [entry, label] : refusals_) {
        show_refusal(label, {});
    }
    CheckedPitchTest checked = check_pitch_test(entries());
    for (const EntryRefusal& r : checked.refusals) {
        show_refusal(refusals_.at(r.entry), QString::fromStdString(r.message));
    }
    if (!checked.request) {
        return;
    }
    std::optional<Font> font;
    try {
        // Looked up before the task starts, so that a missing font is reported at once and no work
        // begins.
        font.emplace(Font::find(kPitchLabelFont));
    } catch (const Error& e) {
        messages_->error(QString::fromStdString(e.what()));
        return;
    }
    chart_folder_ = folder_of(output_);
    // Emptying the table also drops the selection, so no lpic of the earlier chart can be copied
    // as if it were from this one. After a failure or a cancel it stays empty.
    bands_->setRowCount(0);
    // Each run gets a vector of its own, shared between the page and the work. The succeeded
    // handler reads it through made_.
    made_ = std::make_shared<std::vector<PitchBand>>();
    // The path has to be taken before the request is moved from below.
    made_output_ = QString::fromStdString(path_for_message(checked.request->output));
    set_working(true);
    // Shared ownership keeps the request and the font alive after this method returns, for as long
    // as the work needs them.
    auto request = std::make_shared<PitchTestRequest>(std::move(*checked.request));
    auto shared_font = std::make_shared<Font>(std::move(*font));
    // The work captures no widget and not the page itself, since it runs on another thread, where
    // widgets must not be touched. Its result travels back through made alone.
    task().start(
        [request, shared_font, made = made_](const CancelToken& cancel, Progress& progress) {
            *made = make_pitch_test_chart(*request, *shared_font, progress, cancel);
        });
}

void PitchTestPage::copy_used_lpic() {
    // Selecting a row selects both its cells, so the first item gives the right row whichever cell
    // it is.
    const QList<QTableWidgetItem*> selected = bands_->selectedItems();
    if (selected.isEmpty()) {
        return;
    }
    const int row = selected.front()->row();
    const QString used = bands_->item(row, 1)->text();
    QApplication::clipboard()->setText(used);
    messages_->note(tr("Copied %1 (the band %2) for the job form's measured pitch; the print "
                       "step's job takes it too.")
                        .arg(used, bands_->item(row, 0)->text()));
    // The job file's path goes along when the values came from one; with typed values it is an
    // empty string, which tells the receiver that there is no file.
    emit lpic_chosen(used, bands_->item(row, 0)->text(),
                     from_file_->isChecked() ? jobfile_->text().trimmed() : QString());
}

// The names must match those in remember() letter for letter, or a folder saved there is not found
// again here.
void PitchTestPage::restore(const WorkshopState& state) {
    job_folder_ = state_value(state, "pitch-test job folder");
    chart_folder_ = state_value(state, "pitch-test chart folder");
}

// Stores the folders last used, which are updated when a job file is read and when a chart passes
// its checks.
void PitchTestPage::remember(WorkshopState& state) const {
    state["pitch-test job folder"] = job_folder_;
    state["pitch-test chart folder"] = chart_folder_;
}

}  // namespace trelmo
