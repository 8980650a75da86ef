// One job of trelmo-batch from its parsed command line to the written print image.
#pragma once

#include <ostream>

#include "batch/batch_options.h"

namespace trelmo {

// Runs the job that `options` names. Returns the exit status: 0 when the print image was
// written, 1 when the job could not run (one line "trelmo-batch: <reason>" on `err`, or the
// engine's "Error: " line); OUTPUT is then neither written nor replaced.
int run_batch(const BatchOptions& options, std::ostream& out, std::ostream& err);

}  // namespace trelmo
