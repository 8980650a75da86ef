// One step of the workshop window: a page with its entries, its long work on a background
// task and its messages. The window asks every step for what it remembers and, before it
// closes, to stop its work.
#pragma once

#include <QString>
#include <QWidget>
#include <functional>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "job_form/job_form_dialogs.h"
#include "settings/workshop_state.h"
#include "window_work/background_task.h"

class QLabel;
class QLineEdit;
class QProgressBar;
class QVBoxLayout;

namespace trelmo {

class DialogBackend;
class StepMessages;

class StepPage : public QWidget {
    Q_OBJECT
  public:
    StepPage(DialogBackend& dialogs, QWidget* parent = nullptr);
    ~StepPage() override;  // waits for the work, which uses the page's widgets

    // The step's name in the window's list and in the state file.
    virtual QString title() const = 0;
    virtual QString state_name() const = 0;

    // Takes the remembered folders; puts them back.
    virtual void restore(const WorkshopState& state) = 0;
    virtual void remember(WorkshopState& state) const = 0;
    // Takes the entries as they were left at the last close; puts them back.
    void restore_entries(const WorkshopState& state);
    void remember_entries(WorkshopState& state) const;

    BackgroundTask& task() { return task_; }
    bool busy() const { return task_.running(); }
    // Cancels every work of the step and waits until it has stopped (for a close).
    virtual void stop_work() { task_.cancel_and_wait(); }

  protected:
    DialogBackend& dialogs() { return dialogs_; }

    // The page's inputs enabled for a new work, or held while one runs.
    virtual void set_working(bool working) = 0;
    // When the step's work fails or is cancelled, says so in `messages` (a cancel puts
    // `progress` back to 0 and says `cancelled`; a failure first calls `before_failure`, when
    // given, then shows its message unless it is empty); at any end of the work the page leaves
    // its working state.
    void show_work_endings(StepMessages* messages, QProgressBar* progress, const QString& cancelled,
                           std::function<void()> before_failure = {});

    // A row of the step's actions (`widgets`, in order) and a progress bar of 0 .. 1000 taking
    // the rest of the row, added to `layout`; the bar follows the step's task's progress.
    QProgressBar* add_action_row(QVBoxLayout* layout, std::initializer_list<QWidget*> widgets);

    // A red line beside an entry, empty and hidden until a refusal is shown in it.
    static QLabel* refusal_label(QWidget* parent);
    static void show_refusal(QLabel* label, const QString& message);
    // An entry kept from one run to the next under `name`: a line's text, a check box's or a
    // radio button's state, a number box's value.
    void keep_entry(const std::string& name, QWidget* entry);

    // A label of lines of any length (paths, status): it wraps, and a word longer than the
    // window (a long path) is cut rather than widening the window.
    static void wrap_without_widening(QLabel* label);
    // The refusal beside `edit` goes as soon as the entry is changed: it spoke of the old text.
    void clear_when_edited(QLineEdit* edit, QLabel* refusal);

    // An open-file, save-file or choose-folder dialog started in `folder`; the answer goes
    // into `edit` (nothing changes when it is cancelled). Returns the answer.
    QString choose_file(QLineEdit* edit, const QString& title, const std::string& folder,
                        const std::string& type_label, const std::string& pattern);
    // A save-file dialog offers `more` file types after the first (the print's .pdf).
    QString choose_output(QLineEdit* edit, const QString& title, const std::string& folder,
                          const std::string& type_label, const std::string& pattern,
                          const std::vector<FileType>& more = {});
    QString choose_folder(QLineEdit* edit, const QString& title, const std::string& folder);
    // A folder to be written: an existing one, or a new name typed in the dialog.
    QString choose_new_folder(QLineEdit* edit, const QString& title, const std::string& folder);

    // The folder of a path typed in an entry ("" for an empty entry).
    static std::string folder_of(const QLineEdit* edit);

  private:
    std::string entry_key(const std::string& name) const;

    DialogBackend& dialogs_;
    std::vector<std::pair<std::string, QWidget*>> kept_;
    BackgroundTask task_;
};

}  // namespace trelmo
