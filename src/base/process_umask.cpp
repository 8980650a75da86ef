// The umask, read from /proc/self/status when the program starts (or, where there is no such
// file, by setting and restoring it then, before any thread of the program runs).
#include "base/process_umask.h"

#include <sys/stat.h>

#include <fstream>
#include <string>

namespace trelmo {

namespace {

mode_t read_umask() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("Umask:", 0) == 0) {
            try {
                return static_cast<mode_t>(std::stoul(line.substr(6), nullptr, 8) & 0777);
            } catch (const std::exception&) {
                break;
            }
        }
    }
    const mode_t mask = ::umask(022);
    ::umask(mask);
    return mask;
}

const mode_t g_umask = read_umask();

}  // namespace

mode_t process_umask() {
    return g_umask;
}

}  // namespace trelmo
