// The one QApplication of the app tests, created on first use (the test program's main is
// GoogleTest's). Uses the offscreen platform unless one is set.
#pragma once

namespace trelmo::test {

void ensure_qt_app();

}  // namespace trelmo::test
