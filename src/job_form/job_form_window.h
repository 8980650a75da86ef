// Whether the main window is still there for the program to use. A window that the user
// closes is destroyed only when the event loop that saw the close gets control back, which
// for a close seen in a single event run may be much later, or in a nested wait never; the
// program treats the window as gone from the moment it is closed.
#pragma once

#include <functional>

class QObject;
class QWidget;

namespace trelmo {

// Makes closing `root` known at once to window_is_open and on_window_gone.
void watch_window_close(QWidget* root);

// True while `root` exists and has not been closed.
bool window_is_open(const QObject* root);

// Calls `action` once `root` is closed or destroyed, as long as `context` exists.
void on_window_gone(QObject* root, QObject* context, const std::function<void()>& action);

}  // namespace trelmo
