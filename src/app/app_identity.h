// The program's name and version, and the prefix of its own log lines.
#pragma once

#include <string>

#include "base/version.h"

namespace trelmo {

// "Trelmo version 4.3.1 " followed by `message`.
inline std::string program_line(const std::string& message) {
    return std::string(kSoftname) + " version " + kVersion + " " + message;
}

// The main window's title, "Trelmo 4.3.1".
inline std::string soft_name() {
    return std::string(kSoftname) + " " + kVersion;
}

}  // namespace trelmo
