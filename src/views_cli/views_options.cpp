// Parsing the command line of trelmo-views, and its help text.
#include "views_cli/views_options.h"

#include <cmath>
#include <utility>

#include "base/command_line.h"
#include "base/number_text.h"

namespace trelmo {

namespace {

// The value after option `name`, which must be there.
const std::string& value_of(const std::vector<std::string>& args, std::size_t& i,
                            const std::string& name, const char* what) {
    // On return i stands on the value, so the parsing loop steps past it and callers can quote
    // args[i] in their own messages. The result refers into args and lives only as long as it
    // does.
    if (!option_value(args, i)) {
        throw ViewsUsageError(name + " needs " + what);
    }
    return args[i];
}

// Only the form of the number is checked here; the range is left to the caller, which knows the
// option's limits.
double number_of(const std::string& text, const std::string& name, const char* what) {
    const std::optional<double> x = parse_number(text);
    if (!x) {
        throw ViewsUsageError(name + " needs " + what + ", not \"" + text + "\"");
    }
    return *x;
}

std::optional<std::size_t> whole_number(const std::string& text) {
    const std::optional<double> x = parse_number(text);
    // A fraction such as 2.5 differs from its floor and is refused, and so is NaN, which equals
    // nothing. Up to 1e15 a double holds whole numbers exactly, so the cast below loses nothing.
    if (!x || *x < 0.0 || *x != std::floor(*x) || *x > 1e15) {
        return std::nullopt;
    }
    return static_cast<std::size_t>(*x);
}

void parse_focus_at(ViewsOptions& o, const std::string& text) {
    const std::size_t comma = text.find(',');
    // Without a comma both halves stay empty and the one message below covers it; "120,80" gives
    // column 120 and row 80. Whether the pixel lies in the picture is checked in the run, once the
    // size is known.
    const auto x = comma == std::string::npos ? std::nullopt : whole_number(text.substr(0, comma));
    const auto y = comma == std::string::npos ? std::nullopt : whole_number(text.substr(comma + 1));
    if (!x || !y) {
        throw ViewsUsageError("--focus-at needs X,Y: a pixel's column and row, not \"" + text +
                              "\"");
    }
    // Both are set together or not at all, so later code tests focus_x alone before it reads
    // either.
    o.focus_x = x;
    o.focus_y = y;
}

void parse_key(ViewsOptions& o, const std::string& text) {
    const std::size_t comma = text.find(',');
    const auto x = comma == std::string::npos ? std::nullopt : parse_number(text.substr(0, comma));
    const auto y = comma == std::string::npos ? std::nullopt : parse_number(text.substr(comma + 1));
    // Unlike --focus-at, the point may have fractions and is not held to 0 or more here; it only
    // has to be finite. The left picture's size is not known yet, so its bounds cannot be checked
    // at this stage.
    if (!x || !y || !std::isfinite(*x) || !std::isfinite(*y)) {
        throw ViewsUsageError("--key needs X,Y: a point of the left picture in pixels, not \"" +
                              text + "\"");
    }
    o.key_x = x;
    o.key_y = y;
}

// The options of a stereo pair; false when args[i] is none of them.
bool parse_pair_option(ViewsOptions& o, const std::vector<std::string>& args, std::size_t& i) {
    // Bound before value_of moves i, so a still names the option in messages after args[i] has
    // become its value.
    const std::string& a = args[i];
    if (a == "--pair") {
        o.pair = true;
    } else if (a == "--mpo") {
        o.mpo = value_of(args, i, a, "a FILE");
    } else if (a == "--key") {
        parse_key(o, value_of(args, i, a, "X,Y"));
    } else if (a == "--between") {
        // The flag is kept although it names the default, so that check_pair can refuse it beside
        // --extend or without a pair.
        o.between = true;
    } else if (a == "--extend") {
        const double e =
            number_of(value_of(args, i, a, "a number, 1 or more"), a, "a number, 1 or more");
        // Written as a negated range so that NaN, for which both comparisons are false, is refused
        // as well.
        if (!(e >= 1.0 && e <= 100.0)) {
            throw ViewsUsageError("--extend needs a number from 1 to 100, not " + args[i]);
        }
        o.extend = e;
    } else if (a == "--write-depth") {
        o.write_depth = value_of(args, i, a, "a FILE");
    } else if (a == "--max-disparity") {
        const std::string& t = value_of(args, i, a, "a number of pixels");
        const std::optional<std::size_t> d = whole_number(t);
        // The lower bound shuts out a search of no width, and the upper one keeps the value well
        // within an int for the cast below.
        if (!d || *d < 1 || *d > 10000) {
            throw ViewsUsageError(
                "--max-disparity needs a whole number of pixels from 1 to "
                "10000, not \"" +
                t + "\"");
        }
        o.max_disparity = static_cast<int>(*d);
    } else {
        // i has not moved on this path, so the caller can go on to test the same argument against
        // its remaining options.
        return false;
    }
    return true;
}

// A pair's options against the others, and its operands: LEFT RIGHT OUTDIR, or OUTDIR.
void check_pair(ViewsOptions& o, const std::vector<std::string>& operands) {
    if (!o.from_pair()) {
        // The first pair option found set is the one named in the message, in the order of this
        // table and not of the command line. key_x stands for both coordinates, as parse_key sets
        // them together.
        for (const auto& [given, name] :
             {std::pair{o.key_x.has_value(), "--key"}, std::pair{o.between, "--between"},
              std::pair{o.extend.has_value(), "--extend"},
              std::pair{!o.write_depth.empty(), "--write-depth"},
              std::pair{o.max_disparity.has_value(), "--max-disparity"}}) {
            if (given) {
                throw ViewsUsageError(std::string(name) + " goes with --pair or --mpo");
            }
        }
        // The operands are left unread here; parse_views_options counts and assigns them for the
        // single-picture forms.
        return;
    }
    if (o.pair && !o.mpo.empty()) {
        throw ViewsUsageError("--pair and --mpo cannot be used together");
    }
    if (!o.depth_map.empty() || !o.layers.empty()) {
        throw ViewsUsageError("--depth and --layers do not go with a pair");
    }
    // Zero parallax is fixed by the key subject in a pair, so a depth to hold still has no place
    // here. focus_x alone answers for --focus-at, which sets both coordinates.
    if (o.focus || o.focus_x) {
        throw ViewsUsageError(
            "--focus and --focus-at do not go with a pair: --key X,Y puts the key subject on "
            "the print's surface");
    }
    if (o.parallax) {
        throw ViewsUsageError(
            "--parallax does not go with a pair: the parallax is the pair's (--extend E spreads "
            "it)");
    }
    if (o.invert_depth) {
        throw ViewsUsageError("--invert-depth does not go with a pair");
    }
    if (o.between && o.extend) {
        throw ViewsUsageError("--between and --extend cannot be used together");
    }
    // --pair takes both pictures and the folder as operands, while --mpo already carries its file
    // as the option's value and leaves only the folder.
    const std::size_t needed = o.pair ? 3 : 1;
    if (operands.size() != needed) {
        throw ViewsUsageError(
            operands.size() < needed
                ? (o.pair ? "LEFT, RIGHT and OUTDIR are needed" : "OUTDIR is needed")
                : "too many arguments");
    }
    // An empty string passes the count above, for instance from an unset shell variable in quotes,
    // so it is refused by itself.
    for (const std::string& op : operands) {
        if (op.empty()) {
            throw ViewsUsageError("an empty argument where a path is needed");
        }
    }
    if (o.pair) {
        o.left = operands[0];
        o.right = operands[1];
    }
    // The folder is last in both forms, and the count check above ensures that there is a last
    // operand.
    o.outdir = operands.back();
}

}  // namespace

// Works in two stages: one pass over the arguments stores values and checks each by itself, then
// the combinations are checked. The combinations have to wait for the end, because options may
// stand in any order and a conflicting or needed partner may come later.
ViewsOptions parse_views_options(const std::vector<std::string>& args) {
    ViewsOptions o;
    std::vector<std::string> operands;
    bool options_done = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // A lone "-" and an empty string are shorter than two characters and count as operands.
        // After "--" everything does, so "-- -old.png" gives the operand "-old.png".
        if (options_done || a.size() < 2 || a[0] != '-') {
            operands.push_back(a);
        } else if (a == "--") {
            options_done = true;
        } else if (a == "--help" || a == "-h") {
            o.help = true;
        } else if (a == "--version") {
            o.version = true;
        } else if (a == "--quiet" || a == "-q") {
            o.quiet = true;
        } else if (a == "--invert-depth") {
            o.invert_depth = true;
        } else if (a == "--crop") {
            o.crop = true;
        } else if (a == "--depth") {
            o.depth_map = value_of(args, i, a, "a DEPTHMAP");
        } else if (a == "--layers") {
            o.layers = value_of(args, i, a, "a LAYERFILE");
        } else if (a == "--job") {
            o.job = value_of(args, i, a, "a JOBFILE");
        } else if (a == "--views") {
            const std::string& t = value_of(args, i, a, "a number of views");
            const std::optional<std::size_t> n = whole_number(t);
            // Text that is no whole number and a number out of range get different messages, so
            // "abc" is not answered with the limits and 500 is.
            if (!n) {
                throw ViewsUsageError("--views needs a whole number of views, not \"" + t + "\"");
            }
            if (*n < 2 || *n > kMaxViews) {
                throw ViewsUsageError("--views needs 2 to " + std::to_string(kMaxViews) +
                                      " views, not " + t);
            }
            o.views = n;
        } else if (a == "--parallax") {
            const double px =
                number_of(value_of(args, i, a, "a number of pixels"), a, "a number of pixels");
            if (px < 0.0) {
                throw ViewsUsageError("--parallax needs a number of pixels, 0 or more");
            }
            o.parallax = px;
        } else if (a == "--focus") {
            const double f = number_of(value_of(args, i, a, "a depth"), a, "a depth 0 .. 1");
            // The negated form also refuses NaN, which a test for f < 0 or f > 1 would let
            // through.
            if (!(f >= 0.0 && f <= 1.0)) {
                throw ViewsUsageError("--focus needs a depth from 0 to 1, not " + args[i]);
            }
            o.focus = f;
        } else if (a == "--focus-at") {
            parse_focus_at(o, value_of(args, i, a, "X,Y"));
        } else if (a == "--lens-step") {
            const double l = number_of(value_of(args, i, a, "a number of lens widths"), a,
                                       "a number of lens widths");
            // Zero is refused along with negative numbers and NaN: the step multiplies the lens
            // width in choose_budget, and a step of 0 would leave the views without parallax.
            if (!(l > 0.0)) {
                throw ViewsUsageError("--lens-step needs a number of lens widths above 0");
            }
            // True means that the option and any value it takes have been used up, so the loop
            // goes on to the next argument. On false the chain continues with --format and ends in
            // the unknown-option error.
            o.lens_step = l;
        } else if (parse_pair_option(o, args, i)) {
            continue;
        } else if (a == "--format") {
            o.format = value_of(args, i, a, "png, tif or jpg");
            // Compared exactly, so "tiff", "jpeg" and "PNG" are refused here, although format_code
            // accepts such spellings in a file's extension.
            if (o.format != "png" && o.format != "tif" && o.format != "jpg") {
                throw ViewsUsageError("--format needs png, tif or jpg, not \"" + o.format + "\"");
            }
        } else {
            throw ViewsUsageError("unknown option " + a);
        }
    }
    // Returning before the combined checks lets --help and --version work without operands. The
    // loop has still run to its end, so a bad value or an unknown option beside them is an error
    // all the same.
    if (o.help || o.version) {
        return o;
    }
    // Stands before the branch for pairs, so the rule holds for them as well.
    if (o.lens_step && o.job.empty()) {
        throw ViewsUsageError("--lens-step goes with --job");
    }
    check_pair(o, operands);
    // check_pair has already counted and stored a pair's operands and refused the options that
    // clash with it. The checks below demand a depth map or layers and would reject a valid pair.
    if (o.from_pair()) {
        return o;
    }
    if (o.focus && o.focus_x) {
        throw ViewsUsageError("--focus and --focus-at cannot be used together");
    }
    if (o.lens_step && o.parallax) {
        throw ViewsUsageError("--lens-step and --parallax cannot be used together");
    }
    // The two tests are equal when neither option is given or when both are, and both cases are
    // errors; the message then tells them apart by looking at one of them.
    if (o.depth_map.empty() == o.layers.empty()) {
        throw ViewsUsageError(o.depth_map.empty()
                                  ? "--depth DEPTHMAP or --layers LAYERFILE is needed"
                                  : "--depth and --layers cannot be used together");
    }
    // With layers the pictures are named in the layer file, so only the folder is an operand; with
    // a depth map the picture comes before it.
    const std::size_t needed = o.depth_map.empty() ? 1 : 2;
    if (operands.size() != needed) {
        throw ViewsUsageError(
            operands.size() < needed
                ? (needed == 2 ? "PICTURE and OUTDIR are needed" : "OUTDIR is needed")
                : "too many arguments");
    }
    for (const std::string& op : operands) {
        if (op.empty()) {
            throw ViewsUsageError("an empty argument where a path is needed");
        }
    }
    // With --layers the picture's name stays empty, and the run takes the size and the default
    // format from the layers instead.
    if (needed == 2) {
        o.picture = operands[0];
    }
    o.outdir = operands.back();
    return o;
}

std::string views_help_text() {
    // The limits and defaults are written out in this text, so a change to kMaxViews,
    // kMaxJobViews, kDefaultViews or kDefaultParallaxShare has to be made here too. The shift
    // formula by numbers: with 5 views, PX 40 and F 0.5, a point at depth 1 lies 10 px to the
    // right in view 1, in place in view 3 and 10 px to the left in view 5. A point at depth 0
    // moves the opposite way, which makes up the budget of 40.
    return std::string(kViewsUsage) +
           "\n"
           "\n"
           "Makes the numbered views of a lenticular sequence from one picture: with its depth\n"
           "map (grey, white = near), or from layers (the picture cut into planes, each at its\n"
           "own depth). View i of N shows the point that the picture shows at (x, y) with depth\n"
           "d at (x + s_i(d), y), s_i(d) = (0.5 - (i-1)/(N-1)) * PX * (d - F): points at the\n"
           "focus depth F stay still, near points move right in view 1 and left in view N.\n"
           "From a stereo pair (--pair, or --mpo) the pictures are aligned as trelmo-align\n"
           "does (the left one the reference, the key subject at zero parallax), their\n"
           "disparities estimated both ways, and view i sits at (i-1)/(N-1) of the way from\n"
           "the left camera to the right one: each view is warped from both pictures, so what\n"
           "one camera does not see is taken from the other.\n"
           "OUTDIR gets 1.EXT ... N.EXT, a left-to-right sequence, and the indicator LR.txt.\n"
           "\n"
           "Options:\n"
           "  --depth DEPTHMAP    the picture's depth map: its value over its format's maximum\n"
           "                      (255 or 65535) is the depth 0 .. 1\n"
           "  --layers LAYERFILE  one layer per line, \"DEPTH FILE\": DEPTH a number 0 .. 1 or a\n"
           "                      depth map for that layer, FILE an RGBA picture (PNG or TIFF);\n"
           "                      paths relative to LAYERFILE, # starts a comment\n"
           "  --views N           the number of views, 2 to 200 (default: with --job the print's\n"
           "                      whole pixels per lens, 2 to 48; else 12)\n"
           "  --parallax PX       the depth budget in pixels of the picture: the disparity\n"
           "                      between depth 1 and depth 0 from view 1 to view N (default:\n"
           "                      with --job one lens width per step; else 3 % of the width)\n"
           "  --focus F           the depth that stays still, 0 .. 1 (default 0.5)\n"
           "  --focus-at X,Y      the depth around the picture's pixel X,Y stays still\n"
           "  --job JOBFILE       the print job: the views' format, count and budget follow it\n"
           "  --lens-step L       with --job: the widest move of a point between two successive\n"
           "                      views is L lens widths (default 1)\n"
           "  --pair LEFT RIGHT   a stereo pair (LEFT RIGHT OUTDIR): aligned as trelmo-align\n"
           "                      --pair aligns it, its disparity estimated both ways, every\n"
           "                      view made from both pictures\n"
           "  --mpo FILE          a stereo pair in a multi-picture JPEG (its first two views\n"
           "                      by MP type and viewpoint)\n"
           "  --key X,Y           with a pair: the key subject, a point of the left picture's\n"
           "                      upright pixels before any crop, lies on the print's surface\n"
           "                      (default: the median disparity of the central fifth)\n"
           "  --between           with a pair: view 1 is the left camera, view N the right one\n"
           "                      (the default)\n"
           "  --extend E          with a pair: the views spread E (1 or more) times wider than\n"
           "                      the pair's baseline about its midpoint\n"
           "  --write-depth FILE  with a pair: also write the left picture's disparity as a\n"
           "                      16-bit depth map (white near) and print the --parallax and\n"
           "                      --focus that give the same views from it\n"
           "  --max-disparity D   with a pair: the disparity search reaches D pixels either\n"
           "                      side of the key subject (default 5 % of the width)\n"
           "  --invert-depth      black is near in the depth maps\n"
           "  --crop              crop every view by the widest shift on each side, so that no\n"
           "                      view shows the picture's repeated edge\n"
           "  --format FMT        png, tif or jpg (default: the job's, else the picture's)\n"
           "  --quiet             do not print the notes\n"
           "  --help              print this help and exit\n"
           "  --version           print the version and exit\n"
           "\n"
           "Standard output gets one line: the count, the folder, the parallax and the focus\n"
           "(for a pair the key subject; with --write-depth a second line, the depth map's).\n"
           "Notes and warnings go to standard error, a pair's alignment report with them.\n"
           "\n"
           "Exit status: 0 on success; 1 when the views cannot be made (nothing is written);\n"
           "2 on a usage error.\n";
}

}  // namespace trelmo
