// Acting on the real widgets while the program waits: an action is scheduled now and runs
// from the event loop once the job form (or the completion buttons) is complete, that is,
// inside the wait. A watchdog closes every window if a test hangs.
#pragma once

#include <QObject>
#include <QTimer>
#include <functional>
#include <string>
#include <vector>

class QAbstractButton;
class QWidget;

namespace trelmo::test {

class GuiDriver {
  public:
    using Action = std::function<void(QWidget* frame)>;

    GuiDriver();
    ~GuiDriver();  // fails the test for actions that never ran
    GuiDriver(const GuiDriver&) = delete;
    GuiDriver& operator=(const GuiDriver&) = delete;

    // Runs `action` with `jobframe` once a new job form is complete.
    void on_form(Action action);
    // Runs `action` with `info_frame` once the completion buttons are shown.
    void on_completion(Action action);
    // Runs `action` at the next event run.
    void later(std::function<void()> action);

  private:
    void poll(const char* frame_name, std::function<bool(QWidget*)> ready, Action action);
    std::vector<QTimer*> timers_;
    QTimer watchdog_;
};

// The visible top-level main window, or null.
QWidget* find_root();

// The button with this text inside `frame`; fails the test when there is none.
QAbstractButton* button(QWidget* frame, const std::string& text);
void click(QWidget* frame, const std::string& text);

// Replaces the text of the entry of field `key`, as typing would.
void set_entry(QWidget* jobframe, const std::string& key, const std::string& text);
std::string entry_text(QWidget* jobframe, const std::string& key);

// The texts of the checked radio buttons of the form, top to bottom.
std::vector<std::string> checked_radios(QWidget* jobframe);

}  // namespace trelmo::test
