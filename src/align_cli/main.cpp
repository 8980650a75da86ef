// trelmo-align: aligns the frames of a camera sequence, a stereo pair or an MPO file so that
// they print.
#include <iostream>
#include <string>
#include <vector>

#include "align_cli/align_options.h"
#include "align_cli/align_run.h"
#include "base/command_line.h"
#include "base/standard_output.h"
#include "base/version.h"

// Parses the arguments, answers a help or version request, or else hands the options to run_align.
// Every path but a usage error ends in flushed_exit_status, which receives the status after the
// output has been written.
int main(int argc, char** argv) {
    // The program name is skipped; with argc 0, starting at argv + 1 would pass the end of the
    // range.
    const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    trelmo::AlignOptions options;
    try {
        options = trelmo::parse_align_options(args);
    } catch (const trelmo::AlignUsageError& e) {
        return trelmo::usage_failure("trelmo-align", e.what(), trelmo::kAlignUsage, std::cerr);
    }
    if (options.help) {
        std::cout << trelmo::align_help_text();
        return trelmo::flushed_exit_status("trelmo-align", 0);
    }
    if (options.version) {
        std::cout << "trelmo-align " << trelmo::kVersion << std::endl;
        return trelmo::flushed_exit_status("trelmo-align", 0);
    }
    return trelmo::flushed_exit_status("trelmo-align",
                                       trelmo::run_align(options, std::cout, std::cerr));
}
