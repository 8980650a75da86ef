// trelmo-batch: runs one print job from a job file and a sequence folder, without a window,
// or prints a pitch-test chart.
#include <iostream>
#include <string>
#include <vector>

#include "base/command_line.h"
#include "base/standard_output.h"
#include "base/version.h"
#include "batch/batch_options.h"
#include "batch/batch_run.h"
#include "batch/pitch_test_run.h"

// Turns the command line into one of five outcomes: a usage failure, the help text, the version
// line, a pitch-test chart or a print job. They are tested in that order, so help wins when
// several options are set, and a print job runs when none is.
int main(int argc, char** argv) {
    // Skips the program name; with argc 0 both ends are argv, giving an empty list instead of a
    // range that starts past its end.
    const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    trelmo::BatchOptions options;
    try {
        options = trelmo::parse_batch_options(args);
    } catch (const trelmo::UsageError& e) {
        return trelmo::usage_failure("trelmo-batch", e.what(), trelmo::kBatchUsage, std::cerr);
    }
    if (options.help) {
        std::cout << trelmo::batch_help_text();
        return trelmo::flushed_exit_status("trelmo-batch", 0);
    }
    if (options.version) {
        std::cout << "trelmo-batch " << trelmo::kVersion << std::endl;
        return trelmo::flushed_exit_status("trelmo-batch", 0);
    }
    if (!options.pitch_test.empty()) {
        return trelmo::flushed_exit_status("trelmo-batch",
                                           trelmo::run_pitch_test(options, std::cout, std::cerr));
    }
    return trelmo::flushed_exit_status("trelmo-batch",
                                       trelmo::run_batch(options, std::cout, std::cerr));
}
