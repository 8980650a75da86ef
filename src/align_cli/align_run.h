// The run of trelmo-align: the frames listed and checked, the output folder and format
// settled before anything is read in full, the estimate on each frame's luma copy, the report,
// then every frame read again, warped once from its full-depth original and written into a
// temporary folder beside OUTDIR that is moved into place at the end (all or nothing).
#pragma once

#include <ostream>

#include "align_cli/align_options.h"
#include "base/cancel_token.h"
#include "base/progress.h"

namespace trelmo {

// Returns the exit status: 0, or 1 with one line on `err` when the frames cannot be aligned
// (nothing is written then). The report goes to `out` (not with --quiet), warnings to `err`.
int run_align(const AlignOptions& options, std::ostream& out, std::ostream& err,
              const CancelToken& cancel = never_cancelled(), Progress& progress = no_progress());

}  // namespace trelmo
