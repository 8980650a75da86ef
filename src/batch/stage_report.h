// Stage messages of trelmo-batch on standard error, each with the time the previous stage
// took: "Creating canvas... (Reading images... took 0.42 s)". On a terminal the running
// stage's progress shows on a line of its own under its message, rewritten as the stage
// advances and cleared when it ends, so that only the stage messages stay.
#pragma once

#include <atomic>
#include <chrono>
#include <mutex>
#include <ostream>
#include <string>

#include "base/progress.h"

namespace trelmo {

class StageReport : public Progress {
  public:
    // `terminal`: `err` is a terminal, which shows the progress of each stage. `quiet`
    // silences the messages and the progress.
    StageReport(std::ostream& err, bool quiet, bool terminal = false)
        : err_(err), quiet_(quiet), terminal_(terminal) {}
    StageReport(const StageReport&) = delete;
    StageReport& operator=(const StageReport&) = delete;
    // Clears the progress line, so that what follows starts on a clean line.
    ~StageReport() override;

    // Ends the running stage, if any, and starts `stage`.
    void start(const std::string& stage);

    // The running stage has done `fraction` of its work. Any thread.
    void update(double fraction) noexcept override;

    // Clears the progress line before something else is printed on the terminal.
    void clear_progress();

  private:
    void clear_progress_line();  // with mutex_ held

    std::ostream& err_;
    bool quiet_;
    bool terminal_;
    std::string current_;
    std::chrono::steady_clock::time_point started_;
    std::mutex mutex_;              // one writer of `err_` at a time
    std::atomic<int> percent_{-1};  // the largest percentage shown in this stage
    bool line_shown_ = false;
};

// "0.42 s" style: seconds with two decimals.
std::string format_seconds(double seconds);

// The progress line of a stage `percent` done: a bar and the percentage.
std::string progress_line(int percent);

// True when the process's standard error is a terminal.
bool standard_error_is_terminal();

}  // namespace trelmo
