// Whether trelmo-preview has a screen to show a message box on: not on Qt's offscreen or
// minimal platforms, and on Linux not without the display server that the platform needs.
// Decided before any Qt object exists, so that a failure without a display can still be told
// on the terminal and end the program at once (Qt ends a program that cannot reach its
// display).
#pragma once

#include <string>

namespace trelmo {

// `platform` is the name given with -platform, else empty; the QT_QPA_PLATFORM variable is
// read when it is empty, then DISPLAY and WAYLAND_DISPLAY.
bool display_available(const std::string& platform);

}  // namespace trelmo
