// The command line of trelmo-batch:
//   trelmo-batch [--follow-indicator] [--uncalibrated FILE] [--quiet] JOBFILE SEQUENCE_DIR OUTPUT
//   trelmo-batch --preview DIR [--lens-lpic X] [options] JOBFILE SEQUENCE_DIR OUTPUT
//   trelmo-batch --help | --version
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace trelmo {

struct BatchOptions {
    bool help = false;
    bool version = false;
    bool follow_indicator = false;  // answer Yes to the direction indicator questions
    bool quiet = false;             // no stage messages
    std::string uncalibrated;       // also write the canvas before calibration, when not empty
    std::string preview;            // also write the print preview into this folder, when not empty
    std::optional<double> lens_lpic;  // the preview's lens sheet pitch, when not the print's
    std::string jobfile;
    std::string seqdir;
    std::string output;
};

// A command line that does not follow the usage.
class UsageError : public std::runtime_error {
  public:
    explicit UsageError(const std::string& message) : std::runtime_error(message) {}
};

inline const char* const kBatchUsage =
    "usage: trelmo-batch [--follow-indicator] [--uncalibrated FILE] [--quiet] JOBFILE "
    "SEQUENCE_DIR OUTPUT\n"
    "       trelmo-batch --preview DIR [--lens-lpic X] [options] JOBFILE SEQUENCE_DIR OUTPUT\n"
    "       trelmo-batch --help | --version";

// Parses the arguments after the program name. Options may stand anywhere; "--" ends them.
// Throws UsageError for an unknown option, a missing FILE, or a wrong number of operands
// (none are needed with --help or --version).
BatchOptions parse_batch_options(const std::vector<std::string>& args);

// The text printed by --help.
std::string batch_help_text();

}  // namespace trelmo
