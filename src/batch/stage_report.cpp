// Stage messages with elapsed times.
#include "batch/stage_report.h"

#include <cstdio>

namespace trelmo {

std::string format_seconds(double seconds) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.2f s", seconds);
    return buf;
}

void StageReport::start(const std::string& stage) {
    const auto now = std::chrono::steady_clock::now();
    if (!quiet_) {
        err_ << stage;
        if (!current_.empty()) {
            const double s = std::chrono::duration<double>(now - started_).count();
            err_ << " (" << current_ << " took " << format_seconds(s) << ")";
        }
        err_ << std::endl;
    }
    current_ = stage;
    started_ = now;
}

}  // namespace trelmo
