// Parsing the command line of trelmo-align, and its help text.
#include "align_cli/align_options.h"

#include <cmath>

#include "base/command_line.h"
#include "base/number_text.h"

namespace trelmo {

namespace {

// Turns the argument list into an AlignOptions in one pass from left to right, then settles the
// operands. parse_align_options sorts the arguments into operands, plain flags and options with a
// value. The operands are collected and handed to take_operands after the loop, because how many
// are needed depends on --pair and --mpo, which may come last. The loop and value_of share the
// index i by reference: the value is read at i as it stands after option_value, and the loop goes
// on from there. A breach of the usage is thrown as AlignUsageError.
const std::string& value_of(const std::vector<std::string>& args, std::size_t& i,
                            const std::string& name, const char* what) {
    if (!option_value(args, i)) {
        throw AlignUsageError(name + " needs " + what);
    }
    return args[i];
}

void parse_key(AlignOptions& o, const std::string& text) {
    const std::size_t comma = text.find(',');
    // Without the comma test a lone "500" would pass as 500,500: npos as a length takes the whole
    // text, and npos + 1 wraps to 0 and takes it again. "120,80" splits into "120" and "80".
    const auto x = comma == std::string::npos ? std::nullopt : parse_number(text.substr(0, comma));
    const auto y = comma == std::string::npos ? std::nullopt : parse_number(text.substr(comma + 1));
    // Infinity and NaN are refused along with text that is no number. The point is not held
    // against the frame's size, which is not known here.
    if (!x || !y || !std::isfinite(*x) || !std::isfinite(*y)) {
        throw AlignUsageError("--key needs X,Y: a point of the reference frame in pixels, not \"" +
                              text + "\"");
    }
    // Both halves are set together, so settings_of can test key_x alone.
    o.key_x = x;
    o.key_y = y;
}

void parse_reference(AlignOptions& o, const std::string& text) {
    const std::optional<double> k = parse_number(text);
    // NaN is refused because it differs from its own floor, infinity because it is above 1e6, and
    // 2.5 because its floor is 2. The bounds also keep the cast below within what std::size_t
    // holds.
    if (!k || *k < 1.0 || *k != std::floor(*k) || *k > 1e6) {
        throw AlignUsageError("--reference needs a frame number from 1, not \"" + text + "\"");
    }
    // Still counted from 1; settings_of checks it against the number of frames and subtracts the
    // 1.
    o.reference = static_cast<std::size_t>(*k);
}

// Returns true when a was an option without a value. False leaves o untouched, and the caller goes
// on to the options that take one.
bool parse_flag(AlignOptions& o, const std::string& a) {
    if (a == "--help" || a == "-h") {
        o.help = true;
    } else if (a == "--version") {
        o.version = true;
    } else if (a == "--quiet" || a == "-q") {
        o.quiet = true;
    } else if (a == "--pair") {
        o.pair = true;
    } else if (a == "--no-exposure") {
        o.no_exposure = true;
    } else if (a == "--no-crop") {
        o.no_crop = true;
    } else {
        return false;
    }
    return true;
}

void take_operands(AlignOptions& o, const std::vector<std::string>& operands) {
    // --pair is looked at before --mpo; the two never arrive together, as the parser refuses that
    // first. "--mpo views.mpo out" leaves one operand, since the file was taken as the option's
    // value.
    const std::size_t needed = o.pair ? 3 : o.mpo.empty() ? 2 : 1;
    // An exact count is what makes operands[0], operands[1] and back() below valid.
    if (operands.size() != needed) {
        throw AlignUsageError(operands.size() < needed
                                  ? (o.pair          ? "LEFT, RIGHT and OUTDIR are needed"
                                     : o.mpo.empty() ? "SEQUENCE_DIR and OUTDIR are needed"
                                                     : "OUTDIR is needed")
                                  : "too many arguments");
    }
    for (const std::string& op : operands) {
        if (op.empty()) {
            throw AlignUsageError("an empty argument where a path is needed");
        }
    }
    if (o.pair) {
        o.left = operands[0];
        o.right = operands[1];
    } else if (o.mpo.empty()) {
        o.sequence = operands[0];
    }
    // OUTDIR stands last in all three forms; with --mpo it is the sole operand.
    o.outdir = operands.back();
}

}  // namespace

AlignOptions parse_align_options(const std::vector<std::string>& args) {
    AlignOptions o;
    std::vector<std::string> operands;
    bool options_done = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        // The reference is bound before value_of moves i, so a still names the option in the
        // messages.
        const std::string& a = args[i];
        // An empty argument or a lone "-" is too short for an option and counts as an operand.
        // After "--" so does everything, even "-frames" or a second "--".
        if (options_done || a.size() < 2 || a[0] != '-') {
            operands.push_back(a);
        } else if (a == "--") {
            options_done = true;
        } else if (parse_flag(o, a)) {
        } else if (a == "--mpo") {
            o.mpo = value_of(args, i, a, "a FILE");
        } else if (a == "--job") {
            o.job = value_of(args, i, a, "a JOBFILE");
        } else if (a == "--key") {
            parse_key(o, value_of(args, i, a, "X,Y"));
        } else if (a == "--reference") {
            parse_reference(o, value_of(args, i, a, "a frame number"));
        } else if (a == "--order") {
            o.order = value_of(args, i, a, "lr or rl");
            // An empty value is refused here as well, so an empty o.order always means that
            // --order was not given. When the option is repeated the last value stands.
            if (o.order != "lr" && o.order != "rl") {
                throw AlignUsageError("--order needs lr or rl, not \"" + o.order + "\"");
            }
        } else if (a == "--format") {
            o.format = value_of(args, i, a, "png, tif or jpg");
            if (o.format != "png" && o.format != "tif" && o.format != "jpg") {
                throw AlignUsageError("--format needs png, tif or jpg, not \"" + o.format + "\"");
            }
        } else {
            throw AlignUsageError("unknown option " + a);
        }
    }
    // Help and version need no operands, so they return before these are counted. A bad option
    // anywhere on the line has already thrown by then.
    if (o.help || o.version) {
        return o;
    }
    // Has to come before take_operands, which would follow --pair and ignore the MPO file.
    if (o.pair && !o.mpo.empty()) {
        throw AlignUsageError("--pair and --mpo cannot be used together");
    }
    take_operands(o, operands);
    return o;
}

std::string align_help_text() {
    // The std::string comes first because two character pointers cannot be added. The defaults
    // told below are set elsewhere, the format's in output_format for one, and must be changed
    // along with it.
    return std::string(kAlignUsage) +
           "\n\n"
           "Aligns the frames of a camera sequence (a rail or slider shoot, a row of cameras, a\n"
           "twin-lens camera's pair) so that they print: per frame the vertical offset, the\n"
           "rotation and the scale change against the reference frame are removed, the key\n"
           "subject is put at the same place in every frame (zero parallax), the exposure is\n"
           "matched, and every frame is cropped to what all of them cover. OUTDIR gets\n"
           "1.EXT ... N.EXT, a left-to-right sequence, and the indicator LR.txt, all or none.\n"
           "\n"
           "SEQUENCE_DIR is a folder of frames: every JPEG, PNG and TIFF file in it, in natural\n"
           "name order (IMG_9.JPG before IMG_10.JPG), left to right unless the folder holds the\n"
           "indicator RL.txt. The report (one line per frame and a summary) goes to standard\n"
           "output, warnings to standard error.\n"
           "\n"
           "Options:\n"
           "  --pair              the operands are LEFT RIGHT OUTDIR: a stereo pair as two files\n"
           "  --mpo FILE          a multi-picture JPEG (MPO): every view in it, in order\n"
           "  --key X,Y           the key subject, a point of the reference frame in pixels\n"
           "                      (default: the median disparity of the features in the\n"
           "                      central fifth of the picture)\n"
           "  --reference K       the frame the others are aligned to, from 1 (default the\n"
           "                      middle one, frame ceil(N/2): the left picture of a pair)\n"
           "  --no-exposure       leave each frame's exposure as it is\n"
           "  --no-crop           keep the reference's size; the uncovered border repeats the\n"
           "                      nearest covered pixel\n"
           "  --order ORDER       lr or rl: the order of the frames, whatever the folder's\n"
           "                      indicator says\n"
           "  --job JOBFILE       the print the frames are for: its image format, and the\n"
           "                      parallax reported in lens widths of its print\n"
           "  --format FORMAT     png, tif or jpg: the frames' format without --job (default\n"
           "                      PNG, TIFF for 16-bit or CMYK frames)\n"
           "  --quiet             print warnings and errors only\n"
           "  --help              show this text\n"
           "  --version           show the version\n"
           "\n"
           "Exit status: 0 done, 1 the frames cannot be aligned (nothing is written), 2 usage.\n";
}

}  // namespace trelmo
