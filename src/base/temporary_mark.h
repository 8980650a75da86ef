// The mark that a temporary file's name carries of the program that made it: this host's name
// and this process's id. A later run removes a temporary whose mark names its own host and a
// process that is no longer running (one ended by SIGKILL or a power cut), and leaves every
// other one alone: it may belong to a program at work, here or on another host sharing the disk.
#pragma once

#include <string>

namespace trelmo {

// "HOST-PID" of this process (host names hold no '/').
std::string temporary_mark();

// True when `mark` (as temporary_mark gives it, maybe of an earlier run) names this host and
// a process that is not running.
bool is_stale_mark(const std::string& mark);

}  // namespace trelmo
