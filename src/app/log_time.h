// The time stamp of a log entry: "%d-%b-%y %H:%M:%S" with the English month abbreviation,
// whatever the locale.
#pragma once

#include <ctime>
#include <string>

namespace trelmo {

// For example "05-Mar-24 14:03:09".
std::string format_log_time(const std::tm& local_time);

}  // namespace trelmo
