// The print step: the job (from a job file, or its values typed as in the main window's job
// form), the sequence folder and the print's file, and the options the job form has no room
// for; "Make print" runs the job as trelmo-batch runs it, streamed to the file, with the stage
// and its progress, Cancel, the engine's questions and warnings at the step. The steps hand
// their results on: the used lpic chosen at the pitch test becomes the job's measured pitch,
// the views just written are offered as the sequence folder, and the print made is offered to
// the preview step.
#pragma once

#include <QString>
#include <QTimer>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "workshop/print_work.h"
#include "workshop/step_page.h"

class QButtonGroup;
class QCheckBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;

namespace trelmo {

class StepMessages;

class PrintPage : public StepPage {
    Q_OBJECT
  public:
    explicit PrintPage(DialogBackend& dialogs, QWidget* parent = nullptr);

    QString title() const override { return tr("Print"); }
    QString state_name() const override { return QStringLiteral("print"); }
    void restore(const WorkshopState& state) override;
    void remember(WorkshopState& state) const override;

    // The pitch test's chosen band: its used lpic becomes the measured pitch of the typed job,
    // the other values those of the step's job file, or of the chart's `jobfile` when the step
    // has none.
    void take_lpic(const QString& lpic, const QString& band, const QString& jobfile);
    // A sequence just written by another step (`what` says which), with the job it was made
    // for when one was chosen: offered unless the user has typed a folder of their own.
    void offer_sequence(const QString& folder, const QString& jobfile, const QString& what);

    // The widgets, for the window's tests.
    QRadioButton* from_job_file_button() const { return from_file_; }
    QRadioButton* typed_button() const { return typed_; }
    QLineEdit* job_file_edit() const { return jobfile_; }
    QLineEdit* value_edit(const std::string& key) const { return values_.at(key); }
    // The button of `code` in the group `group` ("Images format", "png").
    QRadioButton* group_button(const std::string& group, const std::string& code) const;
    QLineEdit* sequence_edit() const { return sequence_; }
    QLineEdit* output_edit() const { return output_; }
    QLineEdit* uncalibrated_edit() const { return uncalibrated_; }
    QLineEdit* bleed_edit() const { return bleed_; }
    QCheckBox* marks_box() const { return marks_; }
    QCheckBox* slug_box() const { return slug_; }
    QRadioButton* pdf_level_button(PdfLevel level) const { return pdf_levels_.at(level); }
    QLineEdit* output_intent_edit() const { return output_intent_; }
    QLineEdit* output_condition_edit() const { return output_condition_; }
    QPushButton* make_button() const { return make_; }
    QPushButton* cancel_button() const { return cancel_; }
    QPushButton* preview_button() const { return preview_; }
    QProgressBar* progress_bar() const { return progress_; }
    QLabel* stage_label() const { return stage_; }
    StepMessages* messages() const { return messages_; }
    // The refusal shown beside an entry (kJobFileEntry, a job key or group, kSequenceEntry,
    // kOutputEntry, an option's entry).
    QLabel* refusal(const std::string& entry) const { return refusals_.at(entry); }

    // The print made last, its job file and sequence folder ("" before one is made).
    const QString& made_print() const { return made_print_; }
    const QString& made_job_file() const { return made_job_; }
    const QString& made_sequence() const { return made_sequence_; }
    // The press options the print made last was made with.
    const PressOptions& made_press() const { return made_press_; }

  signals:
    // A print has been made: offered to the preview step.
    void print_made(const QString& print, const QString& jobfile, const QString& sequence);
    // "Preview the print" was pressed.
    void preview_requested();

  private:
    // A row of the step's form: a label, the entry (or any field), an optional button, and the
    // refusal beside it. Returns the row.
    int add_row(QGridLayout* grid, const QString& label, QWidget* field, const std::string& entry,
                QWidget* button = nullptr);
    // A file or folder entry with its "Choose..." button; `choose` runs on the button.
    QLineEdit* add_path_row(QGridLayout* grid, const QString& label, const std::string& entry,
                            std::function<void()> choose);

    void build();
    void build_job(QGridLayout* grid);
    void build_run(QGridLayout* grid);
    void build_actions();
    void connect_work();
    // The options' rows (print_options_page.cpp), their entries and what they remember.
    void build_options(QGridLayout* grid);
    void build_pdf_options(QGridLayout* grid);
    bool pdf_named() const;  // the print's name ends in .pdf
    PrintOptionEntries option_entries() const;
    void restore_options(const WorkshopState& state);
    void remember_options(WorkshopState& state) const;

    void source_changed();
    void job_file_changed();
    void make();
    void set_working(bool working) override;
    void clear_refusals();
    PrintEntries entries() const;

    QRadioButton* from_file_ = nullptr;
    QRadioButton* typed_ = nullptr;
    QLineEdit* jobfile_ = nullptr;
    QTimer job_typed_;  // a job file typed: read once the typing pauses
    std::map<std::string, QLineEdit*> values_;
    std::map<std::string, QButtonGroup*> groups_;
    QLineEdit* sequence_ = nullptr;
    QLineEdit* output_ = nullptr;
    QLineEdit* uncalibrated_ = nullptr;
    QLineEdit* bleed_ = nullptr;
    QCheckBox* marks_ = nullptr;
    QCheckBox* slug_ = nullptr;
    std::map<PdfLevel, QRadioButton*> pdf_levels_;
    QLineEdit* output_intent_ = nullptr;
    QLineEdit* output_condition_ = nullptr;
    std::vector<QWidget*> pdf_inputs_;   // the PDF/X options, for a .pdf print alone
    std::vector<QWidget*> inputs_;       // held while the print is made
    std::vector<QWidget*> job_inputs_;   // the typed values and groups
    std::vector<QWidget*> file_inputs_;  // the job file's entry and button
    QPushButton* make_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QPushButton* preview_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QLabel* stage_ = nullptr;
    StepMessages* messages_ = nullptr;
    std::map<std::string, QLabel*> refusals_;
    QString offered_sequence_;  // the sequence entry as last offered by another step
    std::string job_folder_;
    std::string sequence_folder_;
    std::string print_folder_;
    std::shared_ptr<MadePrint> making_;
    std::shared_ptr<PrintRequest> request_;
    QString made_print_;
    QString made_job_;
    QString made_sequence_;
    PressOptions made_press_;
};

}  // namespace trelmo
