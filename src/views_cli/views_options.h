// The command line of trelmo-views:
//   trelmo-views [options] --depth DEPTHMAP PICTURE OUTDIR
//   trelmo-views [options] --layers LAYERFILE OUTDIR
//   trelmo-views [options] --pair LEFT RIGHT OUTDIR
//   trelmo-views [options] --mpo FILE OUTDIR
#pragma once

#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace trelmo {

struct ViewsOptions {
    bool help = false;
    bool version = false;
    bool quiet = false;
    bool invert_depth = false;
    bool crop = false;
    std::string depth_map;  // --depth, or
    std::string layers;     // --layers
    std::string picture;
    std::string outdir;
    std::optional<std::size_t> views;
    std::optional<double> parallax;
    std::optional<double> focus;
    std::optional<std::size_t> focus_x, focus_y;  // --focus-at X,Y
    std::string job;
    std::optional<double> lens_step;
    std::string format;  // "png", "tif" or "jpg" when given
    // A stereo pair: --pair LEFT RIGHT, or --mpo FILE; and the pair's own options.
    bool pair = false;
    std::string left, right;
    std::string mpo;
    std::optional<double> key_x, key_y;  // --key X,Y
    bool between = false;                // --between (the default)
    std::optional<double> extend;        // --extend E
    std::string write_depth;             // --write-depth FILE
    std::optional<int> max_disparity;    // --max-disparity D

    bool from_pair() const { return pair || !mpo.empty(); }
};

// A command line that does not follow the usage.
class ViewsUsageError : public std::runtime_error {
  public:
    explicit ViewsUsageError(const std::string& message) : std::runtime_error(message) {}
};

// The most views trelmo-views makes.
inline constexpr std::size_t kMaxViews = 200;

inline const char* const kViewsUsage =
    "usage: trelmo-views [options] --depth DEPTHMAP PICTURE OUTDIR\n"
    "       trelmo-views [options] --layers LAYERFILE OUTDIR\n"
    "       trelmo-views [options] --pair LEFT RIGHT OUTDIR\n"
    "       trelmo-views [options] --mpo FILE OUTDIR\n"
    "options: --views N  --parallax PX  --focus F | --focus-at X,Y  --job JOBFILE "
    "[--lens-step L]\n"
    "         --invert-depth  --crop  --format png|tif|jpg  --quiet  --help  --version\n"
    "pair options: --key X,Y  --between | --extend E  --write-depth FILE  --max-disparity D";

// Parses the arguments after the program name. Options may stand anywhere; "--" ends them.
// Throws ViewsUsageError for an unknown option, a missing or non-numeric value, a value out
// of its range (N from 2 to 200, F from 0 to 1, PX and L not negative and L above 0), options
// that exclude each other, and a wrong number of operands.
ViewsOptions parse_views_options(const std::vector<std::string>& args);

// The text printed by --help.
std::string views_help_text();

}  // namespace trelmo
