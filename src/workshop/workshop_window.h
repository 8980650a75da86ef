// The workshop window "Trelmo Workshop": the steps of a job around its print in one window,
// without a terminal: the pitch-test chart, the views from one picture and the preview. A list
// of the steps on the left, the chosen step's page on the right. It opens on the step last
// used and remembers each step's folders in its own state file. A close while a step works
// cancels the work and waits for it, so that nothing it was writing is left behind.
#pragma once

#include <QMainWindow>
#include <filesystem>
#include <vector>

#include "settings/workshop_state.h"

class QListWidget;
class QStackedWidget;

namespace trelmo {

class DialogBackend;
class PitchTestPage;
class PreviewPage;
class PrintPage;
class StepPage;
class ViewsPage;

class WorkshopWindow : public QMainWindow {
    Q_OBJECT
  public:
    // `state_file` is read now and written when the step changes and at the close.
    WorkshopWindow(DialogBackend& dialogs, std::filesystem::path state_file,
                   QWidget* parent = nullptr);

    QListWidget* step_list() const { return steps_; }
    const std::vector<StepPage*>& pages() const { return pages_; }
    StepPage* current_page() const;
    // The page of the step named `state_name` ("pitch-test", "views", "print", "preview"), or
    // null.
    StepPage* page(const QString& state_name) const;
    // Makes `page` the step shown, as a click on it in the list does.
    void show_step(StepPage* page);
    // A print given on the command line (a file manager's "Open with"): shown in the preview
    // step, opened at once when the job file beside it is found.
    void open_print_file(const QString& print);

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    void add_page(StepPage* page);
    // The results each step hands on to the next: the used lpic, the views, the print.
    void hand_on(PitchTestPage* pitch_test, ViewsPage* views, PrintPage* print,
                 PreviewPage* preview);
    void save_state();

    std::filesystem::path state_file_;
    QListWidget* steps_ = nullptr;
    QStackedWidget* stack_ = nullptr;
    std::vector<StepPage*> pages_;
};

}  // namespace trelmo
