// The failure raised when the program needs the main window and the user has closed it.
#pragma once

#include "base/error.h"

namespace trelmo {

class WindowClosed : public Error {
  public:
    WindowClosed() : Error("The main window was closed.") {}
};

}  // namespace trelmo
