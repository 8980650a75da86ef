// The pitch-test step: the job values from a job file or typed, the range FROM, TO, STEP with
// the band count shown as it is typed, the chart's file; "Make chart" makes and writes it with
// a progress bar (Cancel stops it and leaves no file); the bands' pitches and used lpic are
// listed, and "Copy used lpic" puts the chosen band's on the clipboard for the job form.
// Refusals are the command line's messages, shown beside the entry they concern.
#pragma once

#include <QString>
#include <QTimer>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "seq2print/chart/pitch_chart.h"
#include "workshop/pitch_test_work.h"
#include "workshop/step_page.h"

class QGridLayout;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QTableWidget;
class QVBoxLayout;

namespace trelmo {

class StepMessages;

class PitchTestPage : public StepPage {
    Q_OBJECT
  public:
    explicit PitchTestPage(DialogBackend& dialogs, QWidget* parent = nullptr);

    QString title() const override { return tr("Pitch test"); }
    QString state_name() const override { return QStringLiteral("pitch-test"); }
    void restore(const WorkshopState& state) override;
    void remember(WorkshopState& state) const override;

    // The widgets, for the window's tests.
    QRadioButton* from_job_file_button() const { return from_file_; }
    QRadioButton* typed_button() const { return typed_; }
    QLineEdit* job_file_edit() const { return jobfile_; }
    QLineEdit* value_edit(const std::string& key) const { return values_.at(key); }
    QLineEdit* from_edit() const { return from_; }
    QLineEdit* to_edit() const { return to_; }
    QLineEdit* step_edit() const { return step_; }
    QLabel* band_count_label() const { return band_count_; }
    QLineEdit* output_edit() const { return output_; }
    QPushButton* make_button() const { return make_; }
    QPushButton* cancel_button() const { return cancel_; }
    QProgressBar* progress_bar() const { return progress_; }
    QTableWidget* bands_table() const { return bands_; }
    QPushButton* copy_button() const { return copy_; }
    StepMessages* messages() const { return messages_; }
    // The refusal shown beside an entry (kJobFileEntry, a job key, kRangeEntry, kOutputEntry).
    QLabel* refusal(const std::string& entry) const { return refusals_.at(entry); }

  signals:
    // "Copy used lpic" was pressed: the chosen band's used lpic, for the print step's job, and
    // the job file the chart was made for ("" for values typed).
    void lpic_chosen(const QString& lpic, const QString& band, const QString& jobfile);

  private:
    void build();
    void add_refusal(QGridLayout* grid, const std::string& entry, int row);
    void build_job(QGridLayout* grid, int& row);
    void build_range_and_output(QGridLayout* grid, int& row);
    void build_actions(QVBoxLayout* layout);
    void keep_entries();
    void connect_inputs();
    void connect_work();
    void source_changed();
    void job_file_changed();
    void range_changed();
    void make_chart();
    void work_over();
    void copy_used_lpic();
    void set_working(bool working) override;
    PitchTestEntries entries() const;

    QRadioButton* from_file_ = nullptr;
    QRadioButton* typed_ = nullptr;
    QLineEdit* jobfile_ = nullptr;
    QTimer job_typed_;  // a job file typed: read once the typing pauses
    QPushButton* choose_job_ = nullptr;
    std::map<std::string, QLineEdit*> values_;
    QLineEdit* from_ = nullptr;
    QLineEdit* to_ = nullptr;
    QLineEdit* step_ = nullptr;
    QLabel* band_count_ = nullptr;
    QLineEdit* output_ = nullptr;
    QPushButton* choose_output_ = nullptr;
    QPushButton* make_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QProgressBar* progress_ = nullptr;
    StepMessages* messages_ = nullptr;
    QTableWidget* bands_ = nullptr;
    QPushButton* copy_ = nullptr;
    std::map<std::string, QLabel*> refusals_;
    std::string job_folder_;
    std::string chart_folder_;
    // The bands of the chart being made, filled by the work.
    std::shared_ptr<std::vector<PitchBand>> made_;
    QString made_output_;
};

}  // namespace trelmo
