// Waiting, with the window's events running, until a frame is destroyed or the main window
// is gone; and running the pending events once.
#pragma once

class QObject;

namespace trelmo {

// Returns when `frame` has been destroyed, or when `root` has been closed or destroyed (the
// user closed the main window). Returns at once when either is already gone.
void wait_until_destroyed(QObject* frame, QObject* root);

// Lets the pending window events run once, so that what was just placed is drawn.
void run_pending_events();

}  // namespace trelmo
