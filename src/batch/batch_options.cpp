// Parsing the command line of trelmo-batch, and its help text.
#include "batch/batch_options.h"

#include "base/command_line.h"
#include "base/error.h"
#include "base/message_text.h"
#include "base/number_text.h"
#include "batch/pitch_test_run.h"
#include "seq2print/chart/pitch_chart.h"
#include "seq2print/press/bleed_job.h"

namespace trelmo {

namespace {
const char* const kUncalibratedIs = "--uncalibrated=";
const char* const kPitchTestIs = "--pitch-test=";
const char* const kBleedIs = "--bleed=";

// The bleed in mm: a number from 0 to kMaxBleedMm.
double parse_bleed(const std::string& text) {
    const std::optional<double> x = parse_number(text);
    if (!x) {
        throw UsageError(text.empty() ? "--bleed needs a number of mm (0 to 20)"
                                      : "--bleed " + quoted_for_message(text) +
                                            " is not a number of mm (0 to 20)");
    }
    if (!(*x >= 0.0 && *x <= kMaxBleedMm)) {
        throw UsageError("--bleed " + quoted_for_message(text) +
                         " is out of range: the bleed is 0 to 20 mm");
    }
    return *x;
}

// The pitch-test chart's own operands and options: JOBFILE OUTPUT and --quiet.
void finish_pitch_test(BatchOptions& o, const std::vector<std::string>& operands) {
    const char* other = o.follow_indicator        ? "--follow-indicator"
                        : !o.uncalibrated.empty() ? "--uncalibrated"
                        : !o.preview.empty()      ? "--preview"
                        : o.lens_lpic             ? "--lens-lpic"
                        : o.bleed_given           ? "--bleed"
                        : o.marks                 ? "--marks"
                        : o.slug                  ? "--slug"
                                                  : nullptr;
    if (other != nullptr) {
        throw UsageError(std::string(other) + " cannot be used with --pitch-test");
    }
    if (operands.size() != 2) {
        throw UsageError(operands.size() < 2 ? "--pitch-test needs JOBFILE and OUTPUT"
                                             : "too many arguments");
    }
    for (const std::string& op : operands) {
        if (op.empty()) {
            throw UsageError("an empty argument where a path is needed");
        }
    }
    try {
        o.pitches = decimal_range(o.pitch_test, kMaxPitchBands);
    } catch (const Error& e) {
        throw UsageError(e.what());
    }
    o.jobfile = operands[0];
    o.output = operands[1];
}
}  // namespace

BatchOptions parse_batch_options(const std::vector<std::string>& args) {
    BatchOptions o;
    std::vector<std::string> operands;
    bool options_done = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (options_done || a.size() < 2 || a[0] != '-') {
            operands.push_back(a);
        } else if (a == "--") {
            options_done = true;
        } else if (a == "--help" || a == "-h") {
            o.help = true;
        } else if (a == "--version") {
            o.version = true;
        } else if (a == "--follow-indicator") {
            o.follow_indicator = true;
        } else if (a == "--quiet" || a == "-q") {
            o.quiet = true;
        } else if (a == "--uncalibrated" || a.rfind(kUncalibratedIs, 0) == 0) {
            if (a == "--uncalibrated") {
                o.uncalibrated = option_value(args, i).value_or("");
            } else {
                o.uncalibrated = a.substr(std::string(kUncalibratedIs).size());
            }
            if (o.uncalibrated.empty()) {
                throw UsageError("--uncalibrated needs a FILE");
            }
        } else if (a == "--pitch-test" || a.rfind(kPitchTestIs, 0) == 0) {
            if (a == "--pitch-test") {
                o.pitch_test = option_value(args, i).value_or("");
            } else {
                o.pitch_test = a.substr(std::string(kPitchTestIs).size());
            }
            if (o.pitch_test.empty()) {
                throw UsageError("--pitch-test needs FROM:TO:STEP");
            }
        } else if (a == "--preview") {
            o.preview = option_value(args, i).value_or("");
            if (o.preview.empty()) {
                throw UsageError("--preview needs a DIR");
            }
        } else if (a == "--bleed" || a.rfind(kBleedIs, 0) == 0) {
            const std::string text = a == "--bleed" ? (i + 1 < args.size() ? args[++i] : "")
                                                    : a.substr(std::string(kBleedIs).size());
            o.bleed_mm = parse_bleed(text);
            o.bleed_given = true;
        } else if (a == "--marks") {
            o.marks = true;
        } else if (a == "--slug") {
            o.slug = true;
        } else if (a == "--lens-lpic") {
            const std::string text = option_value(args, i).value_or("");
            const std::optional<double> x = parse_number(text);
            if (!x && has_number_syntax(text)) {
                throw UsageError("--lens-lpic " + quoted_for_message(text) +
                                 " is out of range: it needs a positive number of lenses per "
                                 "inch");
            }
            if (!x || !(*x > 0.0)) {
                throw UsageError("--lens-lpic needs a positive number of lenses per inch");
            }
            o.lens_lpic = x;
        } else {
            throw UsageError("unknown option " + a);
        }
    }
    if (o.help || o.version) {
        return o;
    }
    if (!o.pitch_test.empty()) {
        finish_pitch_test(o, operands);
        return o;
    }
    if (o.lens_lpic && o.preview.empty()) {
        throw UsageError("--lens-lpic goes with --preview");
    }
    if (operands.size() != 3) {
        throw UsageError(operands.size() < 3 ? "JOBFILE, SEQUENCE_DIR and OUTPUT are needed"
                                             : "too many arguments");
    }
    for (const std::string& op : operands) {
        if (op.empty()) {
            throw UsageError("an empty argument where a path is needed");
        }
    }
    o.jobfile = operands[0];
    o.seqdir = operands[1];
    o.output = operands[2];
    return o;
}

std::string batch_help_text() {
    return std::string(kBatchUsage) +
           "\n"
           "\n"
           "Runs one lenticular print job without a window: reads JOBFILE (a Trelmo job file),\n"
           "interlaces the numbered images of SEQUENCE_DIR onto the print canvas with its\n"
           "alignment targets, calibrates it to the measured lens pitch and writes the print\n"
           "image to OUTPUT with the job's horizontal and vertical densities as resolution.\n"
           "The extension of OUTPUT chooses the format: .tif/.tiff, .png or .jpg/.jpeg.\n"
           "\n"
           "Options:\n"
           "  --follow-indicator   when a direction indicator file (LR.txt or RL.txt) contradicts\n"
           "                       the job's direction, switch to the indicated direction; "
           "without\n"
           "                       it the job's direction is kept and a warning is printed\n"
           "  --uncalibrated FILE  also write the canvas as it stands before calibration to FILE,\n"
           "                       with the same densities (hppi x vppi) as the print image\n"
           "  --preview DIR        after writing the print, write into DIR what the eye sees\n"
           "                       through the lens sheet: view-01.png ... at the centre of each\n"
           "                       strip, in the order the eye meets them moving left to right,\n"
           "                       and sweep.webp, an animation across the cell and back; prints\n"
           "                       each view's mean difference (0-255) from the image it should\n"
           "                       show\n"
           "  --lens-lpic X        preview through a lens sheet of X lenses per inch instead of\n"
           "                       the print's own pitch, to see the bands of a mismatch\n"
           "  --bleed MM           make the print ready for the cutter with MM mm (0 to 20) of\n"
           "                       picture beyond the job's frame on every side: the print is\n"
           "                       the job's with a frame 2 MM wider and higher (the bleed box);\n"
           "                       the job's frame is the trim. Refused when the views' aspect\n"
           "                       would leave background inside the trim\n"
           "  --marks              add trim marks at the four corners, a registration mark at the\n"
           "                       middle of each side and a colour bar, in white borders grown\n"
           "                       around the print after calibration (nothing is resampled)\n"
           "  --slug               add one line below the print saying what it is (job, pitch\n"
           "                       asked and used, densities, frame, bleed, options, views, the\n"
           "                       date from SOURCE_DATE_EPOCH when set, version) and that it\n"
           "                       must be printed at 100 %, neither scaled nor resampled\n"
           "  --quiet              do not print the stage messages\n"
           "  --help               print this help and exit\n"
           "  --version            print the version and exit\n"
           "\n"
           "Stage messages and warnings go to standard error; the pitch the print realises is\n"
           "printed to standard output as \"used lpic: \" and the number. With --bleed, --marks\n"
           "or --slug it also prints the print's size in pixels and mm, where the trim and the\n"
           "bleed box lie in it, and how the picture meets the trim.\n"
           "\n"
           "Exit status: 0 on success; 1 when the job cannot run (bad job file, no images,\n"
           "unreadable image, sequence too long, output not written), in which case OUTPUT is\n"
           "neither written nor replaced; 2 on a usage error. A preview that fails after the\n"
           "print was written exits with 1 too, and says that OUTPUT was written.\n"
           "\n" +
           pitch_test_help_text();
}

}  // namespace trelmo
