// The X requests behind the window-manager close and the mouse.
#include "app/x11_input.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QWidget>

// Xlib's macros (Bool, Status, None) clash with Qt's and GoogleTest's names: it comes last.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

namespace trelmo::test {

namespace {

// A connection to the program's display for one request.
class Connection {
  public:
    // A null name makes XOpenDisplay read the DISPLAY variable. A failed open is recorded as a
    // test failure without throwing, so display_ stays null and each caller checks get() first.
    Connection() : display_(XOpenDisplay(nullptr)) {
        if (display_ == nullptr) {
            ADD_FAILURE() << "cannot open the X display";
        }
    }
    ~Connection() {
        if (display_ != nullptr) {
            XCloseDisplay(display_);
        }
    }
    // A copy would hold the same pointer, and the second destructor would close the display again.
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    Display* get() const { return display_; }

  private:
    Display* display_;
};

}  // namespace

bool on_x_display() {
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

void send_wm_close(const QWidget* window) {
    Connection c;
    if (c.get() == nullptr || window == nullptr) {
        return;
    }
    const auto id = static_cast<Window>(window->winId());
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = id;
    e.xclient.message_type = XInternAtom(c.get(), "WM_PROTOCOLS", False);
    // Format 32 means that the data is read as longs: l[0] holds the protocol, l[1] the time.
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(XInternAtom(c.get(), "WM_DELETE_WINDOW", False));
    e.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the server sends the event to the client that created the window.
    XSendEvent(c.get(), id, False, NoEventMask, &e);
    XSync(c.get(), False);
}

void mouse_click_at(QPoint global) {
    Connection c;
    if (c.get() == nullptr) {
        return;
    }
    // Screen -1 is the one the pointer is on. The motion comes first because button events carry
    // no position.
    XTestFakeMotionEvent(c.get(), -1, global.x(), global.y(), CurrentTime);
    XTestFakeButtonEvent(c.get(), 1, True, CurrentTime);
    XTestFakeButtonEvent(c.get(), 1, False, CurrentTime);
    XSync(c.get(), False);
}

void mouse_move_to(QPoint global) {
    Connection c;
    if (c.get() == nullptr) {
        return;
    }
    XTestFakeMotionEvent(c.get(), -1, global.x(), global.y(), CurrentTime);
    XSync(c.get(), False);
}

QSize wm_minimum_size(const QWidget* window) {
    Connection c;
    if (c.get() == nullptr || window == nullptr) {
        return {};
    }
    XSizeHints hints{};
    long supplied = 0;
    // Zero means that the window has no such property; without PMinSize the minimum fields were
    // never set.
    if (XGetWMNormalHints(c.get(), static_cast<Window>(window->winId()), &hints, &supplied) == 0 ||
        (hints.flags & PMinSize) == 0) {
        return {};
    }
    return {hints.min_width, hints.min_height};
}

}  // namespace trelmo::test
