// The run of trelmo-views: its inputs checked before anything is written, the view count,
// the focus and the parallax chosen (from a job when one is given), the views made into a
// temporary folder beside OUTDIR and moved into place, and its one line of output.
#pragma once

#include <ostream>

#include "base/cancel_token.h"
#include "base/progress.h"
#include "views_cli/views_options.h"

namespace trelmo {

// Returns the exit status: 0, or 1 with one line on `err` when the views cannot be made.
// `cancel` is checked while the views are made (a cancelled run is a failure that leaves
// nothing and says nothing); `progress` hears the share of the views' rows written.
int run_views(const ViewsOptions& options, std::ostream& out, std::ostream& err,
              const CancelToken& cancel = never_cancelled(), Progress& progress = no_progress());

}  // namespace trelmo
