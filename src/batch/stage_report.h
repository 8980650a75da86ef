// Stage messages of trelmo-batch on standard error, each with the time the previous stage
// took: "Creating canvas... (Reading images... took 0.42 s)".
#pragma once

#include <chrono>
#include <ostream>
#include <string>

namespace trelmo {

class StageReport {
  public:
    StageReport(std::ostream& err, bool quiet) : err_(err), quiet_(quiet) {}

    // Ends the running stage, if any, and starts `stage`.
    void start(const std::string& stage);

  private:
    std::ostream& err_;
    bool quiet_;
    std::string current_;
    std::chrono::steady_clock::time_point started_;
};

// "0.42 s" style: seconds with two decimals.
std::string format_seconds(double seconds);

}  // namespace trelmo
