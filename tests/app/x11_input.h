// Input to the program's windows from outside the program, as the X server delivers it: a
// window manager's close (a WM_DELETE_WINDOW client message, which Qt handles as the user's
// close of the window) and the mouse (XTest: the pointer moves and the button goes down and
// up, as a real mouse makes them). Each call goes through a connection of its own to the
// display the program uses and returns once the server has taken it.
#pragma once

#include <QPoint>
#include <QSize>
#include <cstdint>

class QWidget;

namespace trelmo::test {

// True when the program's windows are on an X display (the xcb platform).
bool on_x_display();

// Asks `window` to close, as a window manager does when its close button is pressed.
void send_wm_close(const QWidget* window);

// Moves the pointer to `global` (screen pixels) and clicks the left button there.
void mouse_click_at(QPoint global);

// Moves the pointer to `global` (screen pixels).
void mouse_move_to(QPoint global);

// The smallest size that `window` asks a window manager to keep (WM_NORMAL_HINTS), or an
// empty size when it asks for none.
QSize wm_minimum_size(const QWidget* window);

}  // namespace trelmo::test
