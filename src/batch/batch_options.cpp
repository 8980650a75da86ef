// Parsing the command line of trelmo-batch, and its help text.
#include "batch/batch_options.h"

#include "base/command_line.h"
#include "base/error.h"
#include "base/message_text.h"
#include "base/number_text.h"
#include "batch/pitch_test_run.h"
#include "imaging/codecs/codec.h"
#include "seq2print/chart/pitch_chart.h"
#include "seq2print/press/bleed_job.h"

namespace trelmo {

namespace {
// Turns the words of the command line into one BatchOptions, or throws UsageError where they do
// not fit together. A single pass sorts them into switches, options with a value and operands, and
// checks values such as the bleed as it reads them. Rules that involve several options or the
// operands wait until the pass is over, because options may stand in any order. One of two
// finishers, for the pitch-test chart or for a job, then assigns the operands to their fields.
// Empty strings and unset optionals in the result mean that an option was not given.
const char* const kUncalibratedIs = "--uncalibrated=";
const char* const kPitchTestIs = "--pitch-test=";
const char* const kBleedIs = "--bleed=";

// The bleed in mm: a number from 0 to kMaxBleedMm.
double parse_bleed(const std::string& text) {
    // Empty text stands for a missing value, both for --bleed as the last word and for "--bleed=",
    // so it gets a message of its own that quotes nothing.
    const std::optional<double> x = parse_number(text);
    if (!x) {
        throw UsageError(text.empty() ? "--bleed needs a number of mm (0 to 20)"
                                      : "--bleed " + quoted_for_message(text) +
                                            " is not a number of mm (0 to 20)");
    }
    // The test is written as "not inside the range" so that a NaN, which fails both comparisons,
    // would be refused too. The messages and the help text spell the limit out as 20 and do not
    // follow kMaxBleedMm when it changes.
    if (!(*x >= 0.0 && *x <= kMaxBleedMm)) {
        throw UsageError("--bleed " + quoted_for_message(text) +
                         " is out of range: the bleed is 0 to 20 mm");
    }
    return *x;
}

// The pitch-test chart's own operands and options: JOBFILE OUTPUT and --quiet.
void finish_pitch_test(BatchOptions& o, const std::vector<std::string>& operands) {
    // Picks the first option given that has no meaning for a chart, in this fixed order and not in
    // the order typed: with --slug and --marks both present, --marks is named. The bleed is tested
    // by bleed_given, since --bleed 0 leaves bleed_mm at its default. A new job option has to be
    // added here, or a chart run would silently ignore it.
    const char* other = o.follow_indicator                   ? "--follow-indicator"
                        : !o.uncalibrated.empty()            ? "--uncalibrated"
                        : !o.preview.empty()                 ? "--preview"
                        : o.lens_lpic                        ? "--lens-lpic"
                        : o.bleed_given                      ? "--bleed"
                        : o.marks                            ? "--marks"
                        : o.slug                             ? "--slug"
                        : o.pdf_level != PdfLevel::automatic ? "--pdf-x"
                        : !o.output_intent.empty()           ? "--output-intent"
                        : !o.output_condition.empty()        ? "--output-condition"
                                                             : nullptr;
    if (other != nullptr) {
        throw UsageError(std::string(other) + " cannot be used with --pitch-test");
    }
    // A chart reads no image sequence, so it takes two operands where a job takes three; a
    // SEQUENCE_DIR left in by habit is reported as too many arguments.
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
        // The range was kept as text during the pass and is expanded only now, with kMaxPitchBands
        // as the limit handed over.
        o.pitches = decimal_range(o.pitch_test, kMaxPitchBands);
    } catch (const Error& e) {
        // Rethrown as UsageError so that a malformed range counts as a misuse of the command line,
        // like the other failures here, and not as a job that failed.
        throw UsageError(e.what());
    }
    o.jobfile = operands[0];
    o.output = operands[1];
}

// The value of option `name` at args[i]: the next word, or what follows "=" in the same one;
// empty when there is none.
std::string option_text(const std::vector<std::string>& args, std::size_t& i,
                        const std::string& name) {
    const std::string& a = args[i];
    // The exact name means that the value is the following word; option_value gets `i` itself so
    // that the caller's loop can skip that word.
    if (a == name) {
        return option_value(args, i).value_or("");
    }
    // The caller has already matched the name and the "=", so the extra 1 skips the sign:
    // "--pdf-x=4" has a name of 7 characters and yields "4" from position 8. "--pdf-x=" yields an
    // empty text, the same as a missing value.
    return a.substr(name.size() + 1);
}

bool is_option(const std::string& a, const std::string& name) {
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test. Including the "=" keeps a longer word such as "--pdf-xy" from passing as --pdf-x.
    return a == name || a.rfind(name + "=", 0) == 0;
}

// The PDF/X options go with a PDF output alone.
void check_pdf_options(const BatchOptions& o) {
    // PdfLevel::automatic doubles as "not given", so the level needs no flag of its own. As in
    // finish_pitch_test, only the first option found is named.
    const char* given = o.pdf_level != PdfLevel::automatic ? "--pdf-x"
                        : !o.output_intent.empty()         ? "--output-intent"
                        : !o.output_condition.empty()      ? "--output-condition"
                                                           : nullptr;
    if (given != nullptr && !is_pdf_output(o.output)) {
        throw UsageError(std::string(given) + " goes with an OUTPUT ending in .pdf");
    }
    // This rule runs the other way: the preview needs an output that can be read back as pixels,
    // so it is refused for a .pdf one before any work starts.
    if (!o.preview.empty() && is_pdf_output(o.output)) {
        throw UsageError(
            "--preview reads the print back from a TIFF, PNG or JPEG OUTPUT, not "
            "from a .pdf one");
    }
}
}  // namespace

namespace {

// The lens pitch looked through by the preview: a positive number.
double parse_lens_lpic(const std::string& text) {
    const std::optional<double> x = parse_number(text);
    // Text written like a number that still gives no value is told apart from plain words, so that
    // the message can say it is out of range.
    if (!x && has_number_syntax(text)) {
        throw UsageError("--lens-lpic " + quoted_for_message(text) +
                         " is out of range: it needs a positive number of lenses per "
                         "inch");
    }
    // Zero, negative numbers and NaN all fail "> 0"; no upper limit is set here. A missing value
    // arrives as empty text and ends here too.
    if (!x || !(*x > 0.0)) {
        throw UsageError("--lens-lpic needs a positive number of lenses per inch");
    }
    return *x;
}

// The PDF/X level: 1a or 4.
PdfLevel parse_pdf_level(const std::string& level) {
    if (level == "1a") {
        return PdfLevel::x1a;
    }
    if (level == "4") {
        return PdfLevel::x4;
    }
    // An empty level lands here as well, so the caller needs no check for a missing value. There
    // is no word for the automatic level; it is had by leaving the option out.
    throw UsageError("--pdf-x needs 1a or 4 (PDF/X-1a or PDF/X-4)");
}

// An option that takes a value, at args[i] (i moves past its value); false when args[i] is
// none of them.
bool parse_value_option(BatchOptions& o, const std::vector<std::string>& args, std::size_t& i) {
    // Refers to the option's own word and stays on it when `i` moves on to the value. A repeated
    // option overwrites the earlier value, so the last one counts.
    const std::string& a = args[i];
    if (a == "--uncalibrated" || a.rfind(kUncalibratedIs, 0) == 0) {
        o.uncalibrated = option_text(args, i, "--uncalibrated");
        // An empty value must be refused here, because later code reads an empty string as "option
        // not given" and would drop the request without a word. The other text options below do
        // the same.
        if (o.uncalibrated.empty()) {
            throw UsageError("--uncalibrated needs a FILE");
        }
    } else if (a == "--pitch-test" || a.rfind(kPitchTestIs, 0) == 0) {
        o.pitch_test = option_text(args, i, "--pitch-test");
        // Besides the missing value, this protects the choice of mode: parse_batch_options takes a
        // non-empty pitch_test as the sign of a chart run.
        if (o.pitch_test.empty()) {
            throw UsageError("--pitch-test needs FROM:TO:STEP");
        }
    } else if (is_option(a, "--pdf-x")) {
        o.pdf_level = parse_pdf_level(option_text(args, i, "--pdf-x"));
    } else if (is_option(a, "--output-intent")) {
        o.output_intent = option_text(args, i, "--output-intent");
        if (o.output_intent.empty()) {
            throw UsageError("--output-intent needs a PROFILE.icc");
        }
    } else if (is_option(a, "--output-condition")) {
        o.output_condition = option_text(args, i, "--output-condition");
        if (o.output_condition.empty()) {
            throw UsageError("--output-condition needs a NAME, such as FOGRA39");
        }
    } else if (a == "--preview") {
        // Only the two-word form is taken, as for --lens-lpic; "--preview=DIR" matches no branch
        // and ends up as an unknown option.
        o.preview = option_value(args, i).value_or("");
        if (o.preview.empty()) {
            throw UsageError("--preview needs a DIR");
        }
    } else if (a == "--bleed" || a.rfind(kBleedIs, 0) == 0) {
        // The next word is taken whatever it begins with, so in "--bleed -3" the -3 reaches
        // parse_bleed and is judged there as a value. The bounds test keeps a final --bleed from
        // reading past the end.
        const std::string text = a == "--bleed" ? (i + 1 < args.size() ? args[++i] : "")
                                                : a.substr(std::string(kBleedIs).size());
        o.bleed_mm = parse_bleed(text);
        o.bleed_given = true;
    } else if (a == "--lens-lpic") {
        o.lens_lpic = parse_lens_lpic(option_value(args, i).value_or(""));
    } else {
        // `i` has not moved on this path, so the caller can still name the word it stands on.
        return false;
    }
    return true;
}

// The job run's operands, JOBFILE SEQUENCE_DIR OUTPUT, and the options that depend on them.
void finish_job_run(BatchOptions& o, const std::vector<std::string>& operands) {
    // Checked after the pass, since --lens-lpic may come before the --preview it belongs to.
    if (o.lens_lpic && o.preview.empty()) {
        throw UsageError("--lens-lpic goes with --preview");
    }
    if (operands.size() != 3) {
        throw UsageError(operands.size() < 3 ? "JOBFILE, SEQUENCE_DIR and OUTPUT are needed"
                                             : "too many arguments");
    }
    for (const std::string& op : operands) {
        // An empty word passes the main loop as an operand, for instance from an unset but quoted
        // shell variable. It counts towards the three, so it has to be caught by itself.
        if (op.empty()) {
            throw UsageError("an empty argument where a path is needed");
        }
    }
    o.jobfile = operands[0];
    o.seqdir = operands[1];
    o.output = operands[2];
    // Must follow the assignments above: the check looks at the ending of o.output, which is empty
    // until then.
    check_pdf_options(o);
}

}  // namespace

BatchOptions parse_batch_options(const std::vector<std::string>& args) {
    BatchOptions o;
    std::vector<std::string> operands;
    bool options_done = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Words shorter than two characters are operands, which covers the empty word and a lone
        // "-". After "--" every word is one, so a path that begins with a dash can be given there.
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
        } else if (a == "--marks") {
            o.marks = true;
        } else if (a == "--slug") {
            o.slug = true;
        } else if (!parse_value_option(o, args, i)) {
            // Reached with a word that neither the switches above nor parse_value_option knows,
            // including a switch written with a value, such as "--quiet=1".
            throw UsageError("unknown option " + a);
        }
    }
    // Returns before the operands are counted, so --help works alone. The pass has run to its end
    // by then, and a bad option beside --help still throws.
    if (o.help || o.version) {
        return o;
    }
    // Decided only now, so --pitch-test may stand after its operands as well as before them.
    if (!o.pitch_test.empty()) {
        finish_pitch_test(o, operands);
    } else {
        finish_job_run(o, operands);
    }
    return o;
}

std::string batch_help_text() {
    // The usage lines are shared with the header through kBatchUsage and the chart's part comes
    // from pitch_test_help_text; the text between them is kept by hand and has to follow changes
    // to the parser.
    return std::string(kBatchUsage) +
           "\n"
           "\n"
           "Runs one lenticular print job without a window: reads JOBFILE (a Trelmo job file),\n"
           "interlaces the numbered images of SEQUENCE_DIR onto the print canvas with its\n"
           "alignment targets, calibrates it to the measured lens pitch and writes the print\n"
           "image to OUTPUT with the job's horizontal and vertical densities as resolution.\n"
           "The extension of OUTPUT chooses the format: .tif/.tiff, .png, .jpg/.jpeg or .pdf.\n"
           "A .pdf OUTPUT is a PDF/X file of one page at the print's size (its width / hppi\n"
           "by its height / vppi inches), holding the print's pixels unchanged.\n"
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
           "  --pdf-x LEVEL        the PDF/X level of a .pdf OUTPUT: 1a (PDF/X-1a:2003, for 8-bit\n"
           "                       CMYK and grey prints, the default for them) or 4 (PDF/X-4, for\n"
           "                       RGB and 16-bit prints too, the default for them)\n"
           "  --output-intent PROFILE.icc\n"
           "                       the printing condition of a .pdf OUTPUT: the output-class ICC\n"
           "                       profile of the press or printer (by default the CMYK print's\n"
           "                       own profile; for PDF/X-4 without one, sRGB with a warning)\n"
           "  --output-condition NAME\n"
           "                       the registered printing condition of a .pdf OUTPUT, such as\n"
           "                       FOGRA39, for PDF/X-1a without a profile\n"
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
