// Stage messages with elapsed times, and the progress line of a terminal.
#include "batch/stage_report.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace trelmo {

namespace {

// Writes each stage message with the time the previous stage took, and on a terminal redraws a
// progress line in place below it. mutex_ guards the stream and line_shown_, while percent_ is
// atomic, so update() can drop repeated or falling percentages without taking the lock.
constexpr int kBarCells = 30;

}  // namespace

std::string format_seconds(double seconds) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.2f s", seconds);
    return buf;
}

// Integer division rounds the bar down: 50 percent fills 15 of 30 cells and 99 fills 29, so it is
// full only at 100. The padded number keeps lines equally long, which clear_progress_line relies
// on to blank them.
std::string progress_line(int percent) {
    percent = std::clamp(percent, 0, 100);
    const int filled = percent * kBarCells / 100;
    char number[8];
    std::snprintf(number, sizeof number, "%3d%%", percent);
    std::string line = "  [";
    line.append(static_cast<std::size_t>(filled), '#');
    line.append(static_cast<std::size_t>(kBarCells - filled), '.');
    return line.append("] ").append(number);
}

bool standard_error_is_terminal() {
    return ::isatty(STDERR_FILENO) == 1;
}

StageReport::~StageReport() {
    clear_progress();
}

void StageReport::clear_progress() {
    const std::lock_guard<std::mutex> lock(mutex_);
    clear_progress_line();
}

// The caller must hold mutex_; start() therefore uses this and not clear_progress(), which would
// lock it a second time.
void StageReport::clear_progress_line() {
    if (line_shown_) {
        err_ << '\r' << std::string(progress_line(100).size(), ' ') << '\r' << std::flush;
        line_shown_ = false;
    }
}

void StageReport::start(const std::string& stage) {
    const auto now = std::chrono::steady_clock::now();
    const std::lock_guard<std::mutex> lock(mutex_);
    clear_progress_line();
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
    // Below zero, so that the new stage can draw its 0%.
    percent_ = -1;
}

void StageReport::update(double fraction) noexcept {
    // The negated comparison also turns away NaN, which must not reach the cast to int.
    if (quiet_ || !terminal_ || !(fraction >= 0.0)) {
        return;
    }
    const int percent = static_cast<int>(std::floor(std::min(fraction, 1.0) * 100.0));
    int before = percent_.load(std::memory_order_relaxed);
    while (percent > before) {
        // A failed exchange reloads `before`, so the loop ends once another thread has stored an
        // equal or higher percentage.
        if (percent_.compare_exchange_weak(before, percent, std::memory_order_relaxed)) {
            try {
                const std::lock_guard<std::mutex> lock(mutex_);
                // A later percentage may have been written meanwhile by another thread.
                if (percent_.load(std::memory_order_relaxed) == percent) {
                    err_ << '\r' << progress_line(percent) << std::flush;
                    line_shown_ = true;
                }
            } catch (...) {
                // A progress line that cannot be written is left out.
            }
            return;
        }
    }
}

}  // namespace trelmo
