// The run of trelmo-views for a stereo pair (--pair LEFT RIGHT, or --mpo FILE): the two
// pictures aligned as trelmo-align --pair aligns them (the same library, report lines and
// warnings; the left picture the reference), their disparity maps estimated both ways, every
// view made from both pictures into a temporary folder beside OUTDIR and moved into place, a
// pair that is no pair refused or warned about, and one line of output (two with
// --write-depth: the depth map's --parallax and --focus).
#pragma once

#include <functional>
#include <ostream>

#include "base/cancel_token.h"
#include "base/progress.h"
#include "imaging/image.h"
#include "views_cli/views_options.h"

namespace trelmo {

// Hears the left picture's disparity as the depth map --write-depth writes (16-bit grey, white
// near, over the pair's range) as soon as it is estimated, before the views are made.
using PairMapHook = std::function<void(const Image& depth_map)>;

// Returns the exit status: 0, or 1 with one line on `err` when the views cannot be made.
int run_pair_views(const ViewsOptions& options, std::ostream& out, std::ostream& err,
                   const CancelToken& cancel = never_cancelled(),
                   Progress& progress = no_progress(), const PairMapHook& on_map = {});

}  // namespace trelmo
