// The operating system's platform description ("Linux-6.1.0-x86_64", "Windows-10-10.0.19045",
// "macOS-14.2-arm64") and the platform tag taken from it.
#pragma once

#include <string>

namespace trelmo {

// The description of the system the program runs on.
std::string system_platform_description();

// The first five characters of a description: "Windo", "macOS" or "Linux" on the systems
// the program knows.
std::string platform_tag(const std::string& description);

}  // namespace trelmo
