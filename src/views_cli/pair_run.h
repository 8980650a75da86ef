// The run of trelmo-views for a stereo pair (--pair LEFT RIGHT, or --mpo FILE): the two
// pictures aligned as trelmo-align --pair aligns them (the same library, report lines and
// warnings; the left picture the reference), their disparity maps estimated both ways, every
// view made from both pictures into a temporary folder beside OUTDIR and moved into place, a
// pair that is no pair refused or warned about, and one line of output (two with
// --write-depth: the depth map's --parallax and --focus).
#pragma once

#include <ostream>

#include "base/cancel_token.h"
#include "base/progress.h"
#include "views_cli/views_options.h"

namespace trelmo {

// Returns the exit status: 0, or 1 with one line on `err` when the views cannot be made.
int run_pair_views(const ViewsOptions& options, std::ostream& out, std::ostream& err,
                   const CancelToken& cancel = never_cancelled(),
                   Progress& progress = no_progress());

}  // namespace trelmo
