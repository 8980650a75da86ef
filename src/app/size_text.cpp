// Byte counts for messages.
#include "app/size_text.h"

#include <cstdio>

namespace trelmo {

std::string size_for_message(std::uint64_t bytes) {
    static const char* const units[] = {"KB", "MB", "GB", "TB"};
    if (bytes < 1024) {
        return std::to_string(bytes) + " bytes";
    }
    // Already in KB here, which is why `unit` starts at 0.
    double value = static_cast<double>(bytes) / 1024.0;
    std::size_t unit = 0;
    // Division stops at TB, the last entry, so `unit` stays inside the array: 2048 TB remains 2048
    // TB.
    while (value >= 1024.0 && unit + 1 < sizeof units / sizeof units[0]) {
        value /= 1024.0;
        ++unit;
    }
    char text[32];
    std::snprintf(text, sizeof text, value < 10.0 ? "%.1f %s" : "%.0f %s", value, units[unit]);
    return text;
}

}  // namespace trelmo
