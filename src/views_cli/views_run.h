// The run of trelmo-views: its inputs checked before anything is written, the view count,
// the focus and the parallax chosen (from a job when one is given), the views made into a
// temporary folder beside OUTDIR and moved into place, and its one line of output.
#pragma once

#include <ostream>

#include "views_cli/views_options.h"

namespace trelmo {

// Returns the exit status: 0, or 1 with one line on `err` when the views cannot be made.
int run_views(const ViewsOptions& options, std::ostream& out, std::ostream& err);

}  // namespace trelmo
