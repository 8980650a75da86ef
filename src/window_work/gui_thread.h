// The window toolkit's thread and long work beside it. A long stage of a job runs on a worker
// thread while the toolkit's thread keeps the window painted; whatever the stage needs from
// the window (its stage message, its questions and boxes) is run on the toolkit's thread.
#pragma once

#include <functional>

class QWidget;

namespace trelmo {

// Runs `work` on the window toolkit's thread and returns when it is done; a failure of
// `work` is rethrown here. On the toolkit's thread itself it just calls `work`.
void call_on_gui_thread(const std::function<void()>& work);

// Runs `work` on a worker thread (a BackgroundTask) and returns when it is done, rethrowing
// its failure with its type. Until then the toolkit's thread handles the events: the windows
// repaint, timers run, calls made through call_on_gui_thread are served, and a close of
// `window` is taken at once. The clicks and keys aimed at `window` are held (InputHold) and
// handed to the widgets they were aimed at when the work is done, for the next event run,
// dialog or wait. Called on the toolkit's thread.
void run_in_background(const std::function<void()>& work, QWidget* window);

}  // namespace trelmo
