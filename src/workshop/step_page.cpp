// What every step shares: the refusal labels, the file dialogs and the ends of its work.
#include "workshop/step_page.h"

#include <QAbstractButton>
#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QVBoxLayout>
#include <filesystem>

#include "job_form/job_form_dialogs.h"
#include "workshop/step_messages.h"

namespace trelmo {

// Gives the step pages their common parts around one background task. Entries registered with
// keep_entry are written to the state under names made by entry_key and found again by the same
// names, so a page must register them before it restores or remembers. The choosers each fill a
// dialog record and let answer_into put the answer in the entry. The action row and
// show_work_endings connect the task's signals to the progress bar, the messages and the page's
// working state.
StepPage::StepPage(DialogBackend& dialogs, QWidget* parent)
    : QWidget(parent), dialogs_(dialogs), task_(this) {}

StepPage::~StepPage() {
    // Child widgets are deleted later, by QWidget's destructor, so they still exist during this
    // wait. Members of a derived page are already destroyed by then.
    task_.cancel_and_wait();
}

QLabel* StepPage::refusal_label(QWidget* parent) {
    auto* label = new QLabel(parent);
    wrap_without_widening(label);
    label->setStyleSheet(QStringLiteral("color: #b00020"));
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->hide();
    return label;
}

// An empty message hides the label, so the same call shows a refusal and takes it away.
void StepPage::show_refusal(QLabel* label, const QString& message) {
    label->setText(message);
    label->setVisible(!message.isEmpty());
}

// Only the pointer is kept, so the widget must live as long as the page uses its entries. Two
// entries under one name would share one value, the later one overwriting the earlier.
void StepPage::keep_entry(const std::string& name, QWidget* entry) {
    kept_.emplace_back(name, entry);
}

std::string StepPage::entry_key(const std::string& name) const {
    // The step's name keeps equal entry names of different steps apart: state name "print" and
    // entry "output" give "print entry output".
    return state_name().toStdString() + " entry " + name;
}

void StepPage::restore_entries(const WorkshopState& state) {
    for (const auto& [name, entry] : kept_) {
        const auto it = state.find(entry_key(name));
        // An entry not in the state keeps the value the page gave it.
        if (it == state.end()) {
            continue;
        }
        const QString value = QString::fromStdString(it->second);
        if (auto* edit = qobject_cast<QLineEdit*>(entry)) {
            edit->setText(value);
        } else if (auto* number = qobject_cast<QDoubleSpinBox*>(entry)) {
            bool ok = false;
            const double v = value.toDouble(&ok);
            // Text that is not a number leaves the box unchanged; a number outside the box's range
            // is brought into it by setValue.
            if (ok) {
                number->setValue(v);
            }
        } else if (auto* button = qobject_cast<QAbstractButton*>(entry)) {
            // A radio button stored as "no" is skipped, since Qt does not let the checked one of a
            // group be unchecked directly. For A "no" and B "yes", checking B unchecks A. A check
            // box takes both values.
            if (value == QStringLiteral("yes") || !button->autoExclusive()) {
                button->setChecked(value == QStringLiteral("yes"));
            }
        }
    }
}

void StepPage::remember_entries(WorkshopState& state) const {
    for (const auto& [name, entry] : kept_) {
        std::string value;
        if (auto* edit = qobject_cast<QLineEdit*>(entry)) {
            value = edit->text().toStdString();
        } else if (auto* number = qobject_cast<QDoubleSpinBox*>(entry)) {
            // 17 significant digits bring back exactly the same double: 0.1 is stored as
            // 0.10000000000000001 and read as 0.1 again.
            value = QString::number(number->value(), 'g', 17).toStdString();
        } else if (auto* button = qobject_cast<QAbstractButton*>(entry)) {
            value = button->isChecked() ? "yes" : "no";
        }
        // A widget of none of these kinds is stored as an empty value, which restore_entries does
        // not apply.
        state[entry_key(name)] = value;
    }
}

void StepPage::wrap_without_widening(QLabel* label) {
    label->setWordWrap(true);
    QSizePolicy policy = label->sizePolicy();
    // With the Ignored policy the layout disregards the label's width hint, so an unbreakable path
    // cannot push the page wider.
    policy.setHorizontalPolicy(QSizePolicy::Ignored);
    label->setSizePolicy(policy);
}

void StepPage::clear_when_edited(QLineEdit* edit, QLabel* refusal) {
    // textEdited comes from the user's typing, not from setText, so a path filled in by a dialog
    // or by restore_entries does not clear the refusal here.
    connect(edit, &QLineEdit::textEdited, refusal, [refusal] { show_refusal(refusal, {}); });
}

namespace {

QString answer_into(QLineEdit* edit, const std::string& path) {
    // An empty path means that nothing was chosen: the entry keeps its text, and the caller sees
    // the empty answer.
    if (!path.empty()) {
        edit->setText(QString::fromStdString(path));
    }
    return QString::fromStdString(path);
}

}  // namespace

QString StepPage::choose_file(QLineEdit* edit, const QString& title, const std::string& folder,
                              const std::string& type_label, const std::string& pattern) {
    DialogRecord dlg;
    dlg.name = DialogKind::OpenFile;
    dlg.title = title.toStdString();
    // Without a folder the dialog starts in ".", the current folder.
    dlg.initialdir = folder.empty() ? "." : folder;
    dlg.filetypes = {{type_label, pattern}};
    return answer_into(edit, tkdlg(dlg, this, dialogs_).path);
}

QString StepPage::choose_output(QLineEdit* edit, const QString& title, const std::string& folder,
                                const std::string& type_label, const std::string& pattern,
                                const std::vector<FileType>& more) {
    DialogRecord dlg;
    dlg.name = DialogKind::SaveFile;
    dlg.title = title.toStdString();
    dlg.initialdir = folder.empty() ? "." : folder;
    dlg.filetypes = {{type_label, pattern}};
    // The further types go after the main one, which stays first in the list.
    dlg.filetypes.insert(dlg.filetypes.end(), more.begin(), more.end());
    dlg.defaultextension = pattern;
    return answer_into(edit, tkdlg(dlg, this, dialogs_).path);
}

QString StepPage::choose_folder(QLineEdit* edit, const QString& title, const std::string& folder) {
    DialogRecord dlg;
    dlg.name = DialogKind::ChooseFolder;
    dlg.title = title.toStdString();
    dlg.initialdir = folder.empty() ? "." : folder;
    return answer_into(edit, tkdlg(dlg, this, dialogs_).path);
}

QString StepPage::choose_new_folder(QLineEdit* edit, const QString& title,
                                    const std::string& folder) {
    DialogRecord dlg;
    dlg.name = DialogKind::ChooseNewFolder;
    dlg.title = title.toStdString();
    dlg.initialdir = folder.empty() ? "." : folder;
    return answer_into(edit, tkdlg(dlg, this, dialogs_).path);
}

// An existing folder is returned as it is, anything else gives its parent: "/a/b/x.tif" gives
// "/a/b". A bare "x.tif" gives "", which the choosers turn into ".".
std::string StepPage::folder_of(const QLineEdit* edit) {
    const std::string text = edit->text().trimmed().toStdString();
    if (text.empty()) {
        return {};
    }
    const std::filesystem::path p(text);
    std::error_code ec;
    if (std::filesystem::is_directory(p, ec)) {
        return p.string();
    }
    return p.parent_path().string();
}

void StepPage::show_work_endings(StepMessages* messages, QProgressBar* progress,
                                 const QString& cancelled, std::function<void()> before_failure) {
    // The pointers are captured as they are, so `messages` and `progress` must live as long as
    // these connections. Calling this twice for one page would show each ending twice.
    connect(&task_, &BackgroundTask::failed, this,
            [this, messages, before = std::move(before_failure)](const QString& message) {
                set_working(false);
                // Runs before the message is added, so whatever it does to the messages cannot
                // remove this failure's line.
                if (before) {
                    before();
                }
                if (!message.isEmpty()) {
                    messages->error(message);
                }
            });
    connect(&task_, &BackgroundTask::cancelled, this, [this, messages, progress, cancelled] {
        set_working(false);
        progress->setValue(0);
        messages->note(cancelled);
    });
    // Covers the other ends of the work; leaving the working state must therefore bear being
    // repeated.
    connect(&task_, &BackgroundTask::ended, this, [this] { set_working(false); });
}

QProgressBar* StepPage::add_action_row(QVBoxLayout* layout,
                                       std::initializer_list<QWidget*> widgets) {
    auto* row = new QHBoxLayout();
    for (QWidget* w : widgets) {
        row->addWidget(w);
    }
    auto* progress = new QProgressBar(this);
    progress->setRange(0, 1000);
    progress->setValue(0);
    row->addWidget(progress, 1);
    layout->addLayout(row);
    // The task reports a fraction, and adding 0.5 before the cast rounds it to the nearest step:
    // 0.4567 gives 457 of 1000.
    connect(&task_, &BackgroundTask::progressed, progress,
            [progress](double f) { progress->setValue(static_cast<int>(f * 1000.0 + 0.5)); });
    return progress;
}

}  // namespace trelmo
