// The host name and process id in temporaries' names, and the test of a stale one.
#include "base/temporary_mark.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <string>

namespace trelmo {

namespace {

// Builds a mark from host and process id, and tests an earlier mark by splitting it at its last
// dash, since a host name may hold dashes itself. Both paths take the host from here, slashes
// replaced, so the names compare equal on one machine.
std::string host_name() {
    char name[HOST_NAME_MAX + 1] = {};
    if (::gethostname(name, sizeof name - 1) != 0 || name[0] == '\0') {
        return "localhost";
    }
    std::string host = name;
    for (char& c : host) {
        if (c == '/') {
            c = '_';
        }
    }
    return host;
}

}  // namespace

std::string temporary_mark() {
    return host_name() + "-" + std::to_string(::getpid());
}

bool is_stale_mark(const std::string& mark) {
    const std::size_t dash = mark.rfind('-');
    // The dash plus at most ten digits, as many as INT_MAX has.
    if (dash == std::string::npos || dash + 1 >= mark.size() || mark.size() - dash > 11 ||
        mark.substr(0, dash) != host_name()) {
        return false;
    }
    long pid = 0;
    for (std::size_t i = dash + 1; i < mark.size(); ++i) {
        if (mark[i] < '0' || mark[i] > '9') {
            return false;
        }
        pid = pid * 10 + (mark[i] - '0');
    }
    if (pid <= 0 || pid > INT_MAX) {
        return false;
    }
    // Signal 0 only probes; EPERM would mean a living process, so ESRCH alone counts.
    return ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

}  // namespace trelmo
