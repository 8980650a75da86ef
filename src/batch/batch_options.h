// The command line of trelmo-batch:
//   trelmo-batch [--follow-indicator] [--uncalibrated FILE] [--quiet] JOBFILE SEQUENCE_DIR OUTPUT
//   trelmo-batch [options] [--bleed MM] [--marks] [--slug] JOBFILE SEQUENCE_DIR OUTPUT
//   trelmo-batch [--pdf-x 1a|4] [--output-intent PROFILE.icc] [--output-condition NAME] [options]
//                JOBFILE SEQUENCE_DIR OUTPUT.pdf
//   trelmo-batch --pitch-test FROM:TO:STEP [--quiet] JOBFILE OUTPUT
//   trelmo-batch --preview DIR [--lens-lpic X] [options] JOBFILE SEQUENCE_DIR OUTPUT
//   trelmo-batch --help | --version
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/decimal_range.h"
#include "imaging/codecs/pdf_options.h"

namespace trelmo {

struct BatchOptions {
    bool help = false;
    bool version = false;
    bool follow_indicator = false;  // answer Yes to the direction indicator questions
    bool quiet = false;             // no stage messages
    std::string uncalibrated;       // also write the canvas before calibration, when not empty
    std::string preview;            // also write the print preview into this folder, when not empty
    std::optional<double> lens_lpic;  // the preview's lens sheet pitch, when not the print's
    double bleed_mm = 0.0;            // picture beyond the trim on every side, 0 to 20 mm
    bool bleed_given = false;         // --bleed was given (even as 0)
    bool marks = false;               // trim and registration marks, colour bar
    bool slug = false;                // the slug line
    std::string jobfile;
    std::string seqdir;
    std::string output;

    // A PDF/X print (OUTPUT ending in .pdf): the level, the printing condition's profile file
    // and its registered name, as given (empty: not given).
    PdfLevel pdf_level = PdfLevel::automatic;
    std::string output_intent;
    std::string output_condition;

    // A pitch-test chart instead of a job, when pitch_test (FROM:TO:STEP) is not empty.
    std::string pitch_test;
    std::vector<DecimalValue> pitches;  // its values
};

// A command line that does not follow the usage.
class UsageError : public std::runtime_error {
  public:
    explicit UsageError(const std::string& message) : std::runtime_error(message) {}
};

inline const char* const kBatchUsage =
    "usage: trelmo-batch [--follow-indicator] [--uncalibrated FILE] [--quiet] JOBFILE "
    "SEQUENCE_DIR OUTPUT\n"
    "       trelmo-batch [options] [--bleed MM] [--marks] [--slug] JOBFILE SEQUENCE_DIR OUTPUT\n"
    "       trelmo-batch --pitch-test FROM:TO:STEP [--quiet] JOBFILE OUTPUT\n"
    "       trelmo-batch --preview DIR [--lens-lpic X] [options] JOBFILE SEQUENCE_DIR OUTPUT\n"
    "       trelmo-batch [--pdf-x 1a|4] [--output-intent PROFILE.icc] [--output-condition NAME]\n"
    "                    [options] JOBFILE SEQUENCE_DIR OUTPUT.pdf\n"
    "       trelmo-batch --help | --version";

// Parses the arguments after the program name. Options may stand anywhere; "--" ends them.
// Throws UsageError for an unknown option, a missing FILE, or a wrong number of operands
// (none are needed with --help or --version), for a --bleed that is not a number of mm from 0
// to 20, for a --pitch-test range that is not FROM:TO:STEP with FROM < TO, STEP > 0 and at
// most 200 values, for a --pdf-x other than 1a or 4, and for PDF/X options with an OUTPUT that
// is not .pdf.
BatchOptions parse_batch_options(const std::vector<std::string>& args);

// The text printed by --help.
std::string batch_help_text();

}  // namespace trelmo
