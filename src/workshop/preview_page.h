// The preview step: a print opened with its job file (the job offered when the print's folder
// holds one of the print's name or only one), shown in the preview panel with its eye-position
// slider, lens pitch and view count; or "Preview this folder": a sequence folder interlaced
// for the job in memory at a reduced size and shown the same way, without writing a print.
#pragma once

#include <memory>
#include <optional>

#include "preview/preview_model.h"
#include "seq2print/press/press_sheet.h"
#include "workshop/step_page.h"

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QVBoxLayout;

namespace trelmo {

class PreviewPanel;
class StepMessages;

class PreviewPage : public StepPage {
    Q_OBJECT
  public:
    explicit PreviewPage(DialogBackend& dialogs, QWidget* parent = nullptr);

    QString title() const override { return tr("Preview"); }
    QString state_name() const override { return QStringLiteral("preview"); }
    void restore(const WorkshopState& state) override;
    void remember(WorkshopState& state) const override;

    // A print made by another step, with its job file and sequence folder: put into the
    // entries (unless the step is at work).
    // `press`: the options the print was made ready for the press with (its bleed and marks),
    // used when that print is opened.
    void offer_print(const QString& print, const QString& jobfile, const QString& sequence,
                     const PressOptions& press = {});
    // Opens the print of the entries, as "Open print" does.
    void open_print();
    // A print named from outside (the command line): put into the entry with its job offered,
    // and opened when a job was found.
    void take_print_file(const QString& print);

    QLineEdit* print_edit() const { return print_; }
    QLineEdit* job_edit() const { return job_; }
    QLineEdit* folder_edit() const { return folder_; }
    QLineEdit* views_edit() const { return views_; }
    QPushButton* open_button() const { return open_; }
    QPushButton* folder_button() const { return preview_folder_; }
    QPushButton* cancel_button() const { return cancel_; }
    QProgressBar* progress_bar() const { return progress_; }
    StepMessages* messages() const { return messages_; }
    // The panel of the print shown, or null before one is.
    PreviewPanel* panel() const { return panel_; }
    QLabel* refusal(const std::string& entry) const { return refusals_.at(entry); }

  private:
    void build();
    void print_changed();
    void open_folder();
    void show_model();
    void set_working(bool working) override;
    void clear_refusals();
    // The print entry's file checked at once: an image, and of a size the job's prints have.
    void check_print_entry();
    bool refusal_text_empty() const;  // no refusal beside the print

    QLineEdit* print_ = nullptr;
    QLineEdit* job_ = nullptr;
    QLineEdit* folder_ = nullptr;
    QLineEdit* views_ = nullptr;  // the count the print was made with, when the user knows it
    QPushButton* choose_print_ = nullptr;
    QPushButton* choose_job_ = nullptr;
    QPushButton* choose_folder_ = nullptr;
    QPushButton* open_ = nullptr;
    QPushButton* preview_folder_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QProgressBar* progress_ = nullptr;
    StepMessages* messages_ = nullptr;
    QVBoxLayout* panel_place_ = nullptr;
    PreviewPanel* panel_ = nullptr;
    std::map<std::string, QLabel*> refusals_;
    QString offered_job_;
    QString offered_print_;       // the print offered by the print step, made with offered_press_
    PressOptions offered_press_;  // the job entry as last offered, replaced when the print changes
    std::string print_folder_;
    std::string job_folder_;
    std::string sequence_folder_;
    std::shared_ptr<std::optional<PreviewModel>> opened_;
    bool count_guessed_ = false;  // the print opened with neither a sequence nor a count
};

}  // namespace trelmo
