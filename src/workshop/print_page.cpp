// The print step's job, sequence and print entries, the run on the step's task and the
// results handed on.
#include "workshop/print_page.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMetaObject>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <filesystem>
#include <system_error>

#include "base/error.h"
#include "base/message_text.h"
#include "base/number_text.h"
#include "job/job_file.h"
#include "job/job_tables.h"
#include "workshop/step_messages.h"
#include "workshop/step_prompt.h"

namespace trelmo {

namespace {

// The pause in typing after which a job file typed is read.
constexpr int kJobTypingPauseMs = 400;

QString text_of(const std::string& s) {
    return QString::fromStdString(s);
}

// Runs `action` on the thread of `target` at its next event run.
template <typename F>
void post(QObject* target, F action) {
    // A queued call runs once the target's thread is back in its event loop, so the worker can use
    // this to change widgets, which Qt allows on the GUI thread alone. Qt drops the call if
    // `target` is destroyed first.
    QMetaObject::invokeMethod(target, std::move(action), Qt::QueuedConnection);
}

}  // namespace

PrintPage::PrintPage(DialogBackend& dialogs, QWidget* parent) : StepPage(dialogs, parent) {
    build();
    // build_job checks from_file_ before it connects the toggled signal, so the first
    // source_changed has to be called by hand.
    source_changed();
}

int PrintPage::add_row(QGridLayout* grid, const QString& label, QWidget* field,
                       const std::string& entry, QWidget* button) {
    const int row = grid->rowCount();
    grid->addWidget(new QLabel(label, field->parentWidget()), row, 0);
    grid->addWidget(field, row, 1);
    if (button != nullptr) {
        grid->addWidget(button, row, 2);
    }
    QLabel* refusal = refusal_label(field->parentWidget());
    // `entry` is the name a refusal carries. make() looks it up with at(), which throws for a name
    // without a row, so each entry that check_print can refuse needs a row here. A name used twice
    // would lose its first label.
    refusals_[entry] = refusal;
    grid->addWidget(refusal, row, 3);
    // A row of buttons isn't hooked up here; its refusal stays until clear_refusals empties it at
    // the next "Make print".
    if (auto* edit = qobject_cast<QLineEdit*>(field)) {
        clear_when_edited(edit, refusal);
    }
    return row;
}

QLineEdit* PrintPage::add_path_row(QGridLayout* grid, const QString& label,
                                   const std::string& entry, std::function<void()> choose) {
    QWidget* parent = grid->parentWidget();
    auto* edit = new QLineEdit(parent);
    auto* button = new QPushButton(tr("Choose..."), parent);
    add_row(grid, label, edit, entry, button);
    connect(button, &QPushButton::clicked, this, std::move(choose));
    // The entry goes in first and the button second, directly after each other: build_job and
    // build_pdf_options take both back from the end of inputs_ to put them under a further
    // condition.
    inputs_.push_back(edit);
    inputs_.push_back(button);
    return edit;
}

void PrintPage::build() {
    auto* layout = new QVBoxLayout(this);
    auto* intro = new QLabel(tr("The print of a job from its sequence folder, made as "
                                "trelmo-batch makes it: written to its file as it is computed."),
                             this);
    intro->setWordWrap(true);
    layout->addWidget(intro);

    // The entries scroll when the options outgrow the window.
    auto* form = new QWidget();
    auto* grid = new QGridLayout(form);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);
    build_job(grid);
    build_run(grid);
    auto* options = new QGroupBox(tr("Options"), form);
    auto* options_grid = new QGridLayout(options);
    options_grid->setColumnStretch(1, 1);
    options_grid->setColumnStretch(3, 1);
    build_options(options_grid);
    grid->addWidget(options, grid->rowCount(), 0, 1, 4);
    grid->setRowStretch(grid->rowCount(), 1);  // the rows keep their height; the rest is below
    auto* scroll = new QScrollArea(this);
    // Without this the form would keep its own size and not widen with the window, and the column
    // stretches would have no effect.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // The form was created without a parent; the scroll area takes ownership of it here.
    scroll->setWidget(form);
    layout->addWidget(scroll, 1);

    build_actions();
    connect_work();
    // set_working uses make_, cancel_ and preview_, so it can only come after build_actions. It
    // sets the first state: Cancel off, and the typed values off since the job file is the source
    // chosen.
    set_working(false);
    for (const auto& [name, entry] :
         std::initializer_list<std::pair<const char*, QWidget*>>{{"from job file", from_file_},
                                                                 {"typed", typed_},
                                                                 {"job file", jobfile_},
                                                                 {"sequence", sequence_},
                                                                 {"output", output_}}) {
        keep_entry(name, entry);
    }
    for (const auto& [key, edit] : values_) {
        // The prefix keeps a job field's key from meeting one of the fixed names above, such as
        // "sequence".
        keep_entry("value " + key, edit);
    }
    for (const auto& [group, buttons] : groups_) {
        for (QAbstractButton* b : buttons->buttons()) {
            // Each button is kept under its group and code, for example "Images format png".
            keep_entry(group + " " + b->property("code").toString().toStdString(), b);
        }
    }
}

void PrintPage::build_job(QGridLayout* grid) {
    QWidget* parent = grid->parentWidget();
    from_file_ = new QRadioButton(tr("Values from a job file"), parent);
    typed_ = new QRadioButton(tr("Values typed"), parent);
    auto* source = new QButtonGroup(this);
    source->addButton(from_file_);
    source->addButton(typed_);
    from_file_->setChecked(true);
    auto* sources = new QHBoxLayout();
    sources->addWidget(from_file_);
    sources->addWidget(typed_);
    sources->addStretch(1);
    grid->addLayout(sources, grid->rowCount(), 0, 1, 4);
    inputs_.push_back(from_file_);
    inputs_.push_back(typed_);

    jobfile_ = add_path_row(grid, tr("Job file"), kJobFileEntry, [this] {
        if (!choose_file(jobfile_, tr("Open job file"), job_folder_, "text files", ".txt")
                 .isEmpty()) {
            job_file_changed();
        }
    });
    file_inputs_ = {inputs_.end()[-2], inputs_.end()[-1]};

    // The job form's fields and button groups, in the form's order and with its labels.
    for (const FieldDef& f : job_fields()) {
        auto* edit = new QLineEdit(QString::fromStdString(f.default_value.display_text()), parent);
        // The field's key ties everything together: this entry, its refusal label, the value read
        // from a job file in job_file_changed and the typed value in entries().
        values_[f.key] = edit;
        add_row(grid, text_of(f.label), edit, f.key);
        job_inputs_.push_back(edit);
    }
    const Buttons& buttons = job_buttons();
    // `g` runs through button_groups, button_texts and button_def together, so the three have to
    // agree in order and length.
    for (std::size_t g = 0; g < buttons.button_groups.size(); ++g) {
        const std::string& name = buttons.button_groups[g];
        auto* row = new QWidget(parent);
        auto* row_layout = new QHBoxLayout(row);
        row_layout->setContentsMargins(0, 0, 0, 0);
        auto* group = new QButtonGroup(this);
        groups_[name] = group;
        for (const auto& [text, code] : buttons.button_texts[g]) {
            auto* b = new QRadioButton(text_of(text), row);
            // The job holds the code, not the text shown, so the code travels with the button for
            // group_button and entries() to read.
            b->setProperty("code", text_of(code));
            // If no code equals the default, the group starts with nothing checked and entries()
            // leaves it out of the typed values.
            b->setChecked(code == buttons.button_def[g]);
            group->addButton(b);
            row_layout->addWidget(b);
            job_inputs_.push_back(b);
        }
        row_layout->addStretch(1);
        add_row(grid, text_of(name), row, name);
    }

    // One connection is enough: the two buttons exclude each other, so checking typed_ also
    // toggles from_file_, and source_changed runs once for each switch.
    connect(from_file_, &QRadioButton::toggled, this, [this] { source_changed(); });
    // This comes on Return or when the entry loses the focus, and reads whatever name is there, so
    // a missing file is refused then. The timer below passes over names that aren't a file, so a
    // half-typed path isn't refused while typing.
    connect(jobfile_, &QLineEdit::editingFinished, this, [this] { job_file_changed(); });
    // A job file typed shows its values as soon as it names a file and the typing pauses.
    job_typed_.setSingleShot(true);
    job_typed_.setInterval(kJobTypingPauseMs);
    connect(&job_typed_, &QTimer::timeout, this, [this] {
        std::error_code ec;
        // The form with an error code gives false for a path that can't be examined, where the
        // other form would throw out of the timer's slot.
        if (std::filesystem::is_regular_file(jobfile_->text().trimmed().toStdString(), ec)) {
            job_file_changed();
        }
    });
    // Starting a running timer begins its interval again: changes at 0, 300 and 600 ms lead to one
    // reading, at 1000 ms. A setText from code starts it as well.
    connect(jobfile_, &QLineEdit::textChanged, this, [this] { job_typed_.start(); });
}

void PrintPage::build_run(QGridLayout* grid) {
    sequence_ = add_path_row(grid, tr("Sequence folder"), kSequenceEntry, [this] {
        choose_folder(sequence_, tr("Choose the sequence folder"), sequence_folder_);
    });
    output_ = add_path_row(grid, tr("Print file"), kOutputEntry, [this] {
        choose_output(output_, tr("Save the print as"), print_folder_, "tif files", ".tif",
                      {{"pdf files", ".pdf"}});
    });
}

void PrintPage::build_actions() {
    // The cast relies on build() having given the page a QVBoxLayout before it calls this method.
    auto* layout = static_cast<QVBoxLayout*>(this->layout());
    make_ = new QPushButton(tr("Make print"), this);
    cancel_ = new QPushButton(tr("Cancel"), this);
    stage_ = new QLabel(this);
    progress_ = add_action_row(layout, {make_, cancel_, stage_});
    messages_ = new StepMessages(this);
    layout->addWidget(messages_);
    auto* after = new QHBoxLayout();
    preview_ = new QPushButton(tr("Preview the print"), this);
    preview_->setEnabled(false);
    after->addWidget(preview_);
    after->addStretch(1);
    layout->addLayout(after);

    connect(make_, &QPushButton::clicked, this, [this] { make(); });
    connect(cancel_, &QPushButton::clicked, this, [this] { task().cancel(); });
    connect(preview_, &QPushButton::clicked, this, [this] { emit preview_requested(); });
}

void PrintPage::connect_work() {
    connect(&task(), &BackgroundTask::succeeded, this, [this] {
        set_working(false);
        stage_->setText(tr("Job completed."));
        // The results are taken from the request that was run and not from the entries. For a
        // typed job, its jobfile is the one written beside the print.
        made_print_ = text_of(request_->output);
        made_job_ = text_of(request_->jobfile);
        made_sequence_ = text_of(request_->seqdir);
        made_press_ = request_->options.press;
        messages_->note(tr("The print is in %1; used lpic: %2.")
                            .arg(text_of(quoted_path_for_message(request_->output)),
                                 text_of(format_number(making_->lpic))));
        for (const std::string& line : making_->press_lines) {
            messages_->note(text_of(line));
        }
        if (request_->typed_job) {
            messages_->note(tr("Its job is kept beside it in %1.")
                                .arg(text_of(quoted_path_for_message(request_->jobfile))));
        }
        // set_working(false) ran above while made_print_ was still empty after a first print, and
        // so left this button off.
        preview_->setEnabled(true);
        // Emitted last because the signal doesn't carry the press options: a receiver gets them
        // from made_press(), which has to be set by then.
        emit print_made(made_print_, made_job_, made_sequence_);
    });
    connect(&task(), &BackgroundTask::failed, this, [this] { stage_->clear(); });
    connect(&task(), &BackgroundTask::cancelled, this, [this] { stage_->clear(); });
    connect(&task(), &BackgroundTask::ended, this, [this] { stage_->clear(); });
    show_work_endings(messages_, progress_, tr("Cancelled; no print was written."));
}

// An unknown group throws from at(), while an unknown code gives null, which callers have to test
// for. The cast holds because build_job puts only radio buttons into the groups.
QRadioButton* PrintPage::group_button(const std::string& group, const std::string& code) const {
    for (QAbstractButton* b : groups_.at(group)->buttons()) {
        if (b->property("code").toString().toStdString() == code) {
            return static_cast<QRadioButton*>(b);
        }
    }
    return nullptr;
}

// The order of the loops matters: file_inputs_ and part of pdf_inputs_ are in inputs_ too, and the
// last setEnabled wins. When idle with typed values and a print named a.tif, the first loop
// enables the job file and Output intent entries, and the later loops turn both off again. Run
// last, the first loop would open them all.
void PrintPage::set_working(bool working) {
    for (QWidget* w : inputs_) {
        w->setEnabled(!working);
    }
    const bool file = from_file_->isChecked();
    for (QWidget* w : file_inputs_) {
        w->setEnabled(!working && file);
    }
    for (QWidget* w : job_inputs_) {
        w->setEnabled(!working && !file);
    }
    const bool pdf = pdf_named();
    for (QWidget* w : pdf_inputs_) {
        w->setEnabled(!working && pdf);
    }
    make_->setEnabled(!working);
    cancel_->setEnabled(working);
    // made_print_ changes only on success, so after a failed or cancelled run the button still
    // stands for the print made before.
    preview_->setEnabled(!working && !made_print_.isEmpty());
}

void PrintPage::clear_refusals() {
    for (auto& [entry, label] : refusals_) {
        show_refusal(label, {});
    }
}

void PrintPage::source_changed() {
    // busy() is passed on rather than false, so a change of source can't open the entries while a
    // print is being made.
    set_working(busy());
    if (from_file_->isChecked()) {
        job_file_changed();
    } else {
        show_refusal(refusals_.at(kJobFileEntry), {});
    }
}

void PrintPage::job_file_changed() {
    // The file's values are shown in the typed entries, so that switching to typed values
    // (or a pitch chosen at the pitch test) starts from them.
    const std::string path = jobfile_->text().trimmed().toStdString();
    // The test of the source also protects a measured pitch: take_lpic may set the job file's
    // entry, which starts the typing timer, and when that fires with typed values chosen, the
    // file's lpic must not replace the measured one.
    if (!from_file_->isChecked() || path.empty()) {
        return;
    }
    job_folder_ = folder_of(jobfile_);
    try {
        // The file is read before the first entry is changed, so one that can't be read leaves the
        // values as they were and only shows its refusal.
        const JobRecord opened = read_job_file(path, job_fields(), job_buttons());
        for (const FieldDef& f : job_fields()) {
            values_.at(f.key)->setText(text_of(opened.at(f.key).display_text()));
        }
        for (const auto& [group, buttons] : groups_) {
            // A code in the file that matches no button leaves the group's choice as it is.
            if (QRadioButton* b = group_button(group, opened.at(group).str())) {
                b->setChecked(true);
            }
        }
        // The check is the one make() uses, but with the sequence and the print left empty. The
        // loop keeps only the job file's refusal, so that opening a job doesn't complain about
        // entries the user hasn't come to yet.
        const CheckedPrint checked = check_print({true, path, {}, "", "", {}});
        QString refusal;
        for (const EntryRefusal& r : checked.refusals) {
            if (r.entry == kJobFileEntry) {
                refusal = text_of(r.message);
            }
        }
        // Called with an empty text too, which takes away the refusal of a file opened before.
        show_refusal(refusals_.at(kJobFileEntry), refusal);
    } catch (const Error& e) {
        show_refusal(refusals_.at(kJobFileEntry), text_of(e.what()));
    }
}

PrintEntries PrintPage::entries() const {
    PrintEntries e;
    e.from_job_file = from_file_->isChecked();
    e.jobfile = jobfile_->text().trimmed().toStdString();
    for (const auto& [key, edit] : values_) {
        // The typed values are collected whichever source is chosen, with from_job_file telling
        // which one it is. Unlike the paths, they aren't trimmed here.
        e.typed[key] = edit->text().toStdString();
    }
    for (const auto& [group, buttons] : groups_) {
        if (QAbstractButton* b = buttons->checkedButton()) {
            e.typed[group] = b->property("code").toString().toStdString();
        }
    }
    e.seqdir = sequence_->text().trimmed().toStdString();
    e.output = output_->text().trimmed().toStdString();
    e.options = option_entries();
    return e;
}

void PrintPage::make() {
    if (busy()) {
        return;
    }
    messages_->clear();
    clear_refusals();
    CheckedPrint checked = check_print(entries());
    for (const EntryRefusal& r : checked.refusals) {
        // Every refusal is shown before the method gives up, so the user can correct several
        // entries in one go.
        show_refusal(refusals_.at(r.entry), text_of(r.message));
    }
    if (!checked.request) {
        return;
    }
    // With typed values the request's job file isn't one the user chose, so the folder remembered
    // for the job dialog stays.
    if (!checked.request->typed_job) {
        job_folder_ = folder_of(jobfile_);
    }
    // The folder above the sequence is remembered, so the next choice starts among its neighbours:
    // /work/views gives /work. This has to come before the request is moved from below.
    sequence_folder_ = std::filesystem::path(checked.request->seqdir).parent_path().string();
    print_folder_ = folder_of(output_);
    // Each run gets a new request and result. The task holds its own shared pointers to them, so
    // they outlive a change of the members, and the page reads making_ only once the task has
    // succeeded.
    request_ = std::make_shared<PrintRequest>(std::move(*checked.request));
    making_ = std::make_shared<MadePrint>();
    set_working(true);
    // The widgets are copied into locals so that the task captures these pointers and not the page
    // itself.
    StepMessages* messages = messages_;
    QLabel* stage = stage_;
    task().start([request = request_, made = making_, messages, stage](const CancelToken& cancel,
                                                                       Progress& progress) {
        StepPrompt prompt(messages, cancel);
        JobRunHooks hooks;
        // The hooks point at the task's own progress and cancel token, which is good for as long
        // as make_print runs inside this same call.
        hooks.progress = &progress;
        hooks.cancel = &cancel;
        hooks.on_stage = [stage](const std::string& s) {
            // The text is copied into the posted action, because the string `s` refers to may be
            // gone by the time the GUI thread runs it. The two hooks below do the same.
            post(stage, [stage, t = text_of(s)] { stage->setText(t); });
        };
        hooks.on_colour_note = [messages](const std::string& note) {
            post(messages, [messages, s = text_of(note)] { messages->note(s); });
        };
        hooks.on_warning = [messages](const std::string& warning) {
            post(messages, [messages, s = text_of(warning)] { messages->warn(s); });
        };
        *made = make_print(*request, prompt, hooks);
    });
}

void PrintPage::take_lpic(const QString& lpic, const QString& band, const QString& jobfile) {
    if (busy()) {
        return;
    }
    // The chart's job is taken only when the step has none of its own; a job file already entered
    // wins.
    if (from_file_->isChecked() && jobfile_->text().trimmed().isEmpty() && !jobfile.isEmpty()) {
        jobfile_->setText(jobfile);
    }
    if (from_file_->isChecked()) {
        job_file_changed();  // the file's values are the start
        // This toggles from_file_ off, so source_changed opens the typed entries and clears the
        // job file's refusal.
        typed_->setChecked(true);
    }
    // Set after the file's values, which would otherwise overwrite it. If typed values were
    // already chosen, the file isn't read and the user's other values stay.
    values_.at("lpic")->setText(lpic);
    show_refusal(refusals_.at("lpic"), {});
    messages_->note(
        tr("The measured pitch is the used lpic %1 of the pitch test's band %2.").arg(lpic, band));
}

void PrintPage::offer_sequence(const QString& folder, const QString& jobfile, const QString& what) {
    if (busy()) {
        return;
    }
    // A folder the user typed stays; one offered by an earlier step is replaced.
    if (!sequence_->text().trimmed().isEmpty() && sequence_->text() != offered_sequence_) {
        return;
    }
    // Remembered so that the next offer can tell its own folder from a typed one: after /work/a is
    // offered, an offer of /work/b replaces it, but once the user has changed the text to
    // /work/mine, later offers are turned away until the entry is emptied.
    offered_sequence_ = folder;
    sequence_->setText(folder);
    show_refusal(refusals_.at(kSequenceEntry), {});
    if (!jobfile.isEmpty() && from_file_->isChecked() && jobfile_->text().trimmed().isEmpty()) {
        jobfile_->setText(jobfile);
        // setText doesn't send editingFinished, so the file is read here at once and not only
        // after the typing pause.
        job_file_changed();
    }
    messages_->note(tr("%1 in %2 are offered as the sequence folder.")
                        .arg(what, text_of(quoted_path_for_message(folder.toStdString()))));
}

// Only the folders where the dialogs start, and the options, come back here; the other entries are
// registered with keep_entry in build(). The keys have to match those in remember().
void PrintPage::restore(const WorkshopState& state) {
    job_folder_ = state_value(state, "print job folder");
    sequence_folder_ = state_value(state, "print sequence folder");
    print_folder_ = state_value(state, "print output folder");
    restore_options(state);
}

void PrintPage::remember(WorkshopState& state) const {
    state["print job folder"] = job_folder_;
    state["print sequence folder"] = sequence_folder_;
    state["print output folder"] = print_folder_;
    remember_options(state);
}

}  // namespace trelmo
