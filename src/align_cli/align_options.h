// The command line of trelmo-align:
//   trelmo-align [options] SEQUENCE_DIR OUTDIR
//   trelmo-align [options] --pair LEFT RIGHT OUTDIR
//   trelmo-align [options] --mpo FILE OUTDIR
#pragma once

#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace trelmo {

struct AlignOptions {
    bool help = false;
    bool version = false;
    bool quiet = false;
    bool pair = false;
    bool no_exposure = false;
    bool no_crop = false;
    std::string sequence;     // SEQUENCE_DIR
    std::string left, right;  // --pair LEFT RIGHT
    std::string mpo;          // --mpo FILE
    std::string outdir;
    std::optional<double> key_x, key_y;    // --key X,Y
    std::optional<std::size_t> reference;  // --reference K (counted from 1)
    std::string order;                     // "lr" or "rl" when given
    std::string job;
    std::string format;  // "png", "tif" or "jpg" when given
};

// A command line that does not follow the usage.
class AlignUsageError : public std::runtime_error {
  public:
    explicit AlignUsageError(const std::string& message) : std::runtime_error(message) {}
};

inline const char* const kAlignUsage =
    "usage: trelmo-align [options] SEQUENCE_DIR OUTDIR\n"
    "       trelmo-align [options] --pair LEFT RIGHT OUTDIR\n"
    "       trelmo-align [options] --mpo FILE OUTDIR\n"
    "options: --key X,Y  --reference K  --no-exposure  --no-crop  --order lr|rl  --job JOBFILE\n"
    "         --format png|tif|jpg  --quiet  --help  --version";

// Parses the arguments after the program name. Options may stand anywhere; "--" ends them.
// Throws AlignUsageError for an unknown option, a missing or malformed value, --pair with
// --mpo, and a wrong number of operands.
AlignOptions parse_align_options(const std::vector<std::string>& args);

// The text printed by --help.
std::string align_help_text();

}  // namespace trelmo
