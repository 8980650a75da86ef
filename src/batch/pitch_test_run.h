// The pitch-test chart run of trelmo-batch: --pitch-test FROM:TO:STEP JOBFILE OUTPUT.
#pragma once

#include <ostream>
#include <string>

#include "batch/batch_options.h"

namespace trelmo {

// Writes the chart for `options.pitches` with the densities, width and margin of the job in
// `options.jobfile` to `options.output`, and prints one line per band to `out`:
// "pitch 60.05: used lpic 60.0497..." in band order. Stage messages go to `err` unless
// options.quiet. Returns 0 when the chart was written, 1 when it could not be (one line
// "trelmo-batch: <reason>" on `err`; OUTPUT is neither written nor replaced).
int run_pitch_test(const BatchOptions& options, std::ostream& out, std::ostream& err);

// The part of --help that explains the chart and how to read it.
std::string pitch_test_help_text();

}  // namespace trelmo
