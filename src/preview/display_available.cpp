// The platform name as Qt reads it, and the display server it needs.
#include "preview/display_available.h"

#include <cstdlib>

namespace trelmo {

namespace {

// Decides whether a message box can be shown from the platform name and environment variables
// alone, so it works before any Qt object exists. A variable set to an empty string counts as
// unset throughout.
bool variable_set(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && value[0] != '\0';
}

bool starts_with(const std::string& s, const char* prefix) {
    return s.rfind(prefix, 0) == 0;
}

}  // namespace

bool display_available(const std::string& platform) {
    std::string name = platform;
    if (name.empty() && variable_set("QT_QPA_PLATFORM")) {
        name = std::getenv("QT_QPA_PLATFORM");
    }
    // When there is no colon, find gives npos and substr keeps the whole name.
    name = name.substr(0, name.find(':'));  // "offscreen:fontengine=..." and the like
    if (starts_with(name, "offscreen") || starts_with(name, "minimal")) {
        return false;
    }
#if defined(__linux__)
    // No platform named anywhere: either display server will do, whereas a named platform needs
    // its own.
    if (name.empty()) {
        return variable_set("DISPLAY") || variable_set("WAYLAND_DISPLAY");
    }
    if (name == "xcb") {
        return variable_set("DISPLAY");
    }
    if (starts_with(name, "wayland")) {
        return variable_set("WAYLAND_DISPLAY");
    }
#endif
    return true;
}

}  // namespace trelmo
