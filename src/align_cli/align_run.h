// The run of trelmo-align: the frames listed and checked, the output folder and format
// settled before anything is read in full, the estimate on each frame's luma copy, the report,
// then every frame read again, warped once from its full-depth original and written into a
// temporary folder beside OUTDIR that is moved into place at the end (all or nothing).
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "align/align.h"
#include "align_cli/align_options.h"
#include "align_cli/align_report.h"
#include "align_cli/frame_sources.h"
#include "base/cancel_token.h"
#include "base/progress.h"

namespace trelmo {

// What the estimate found, before anything is written: the frames, their luma copies and
// profiles, the report and its texts' context, and the output format.
struct AlignEstimate {
    std::vector<FrameSource> sources;
    std::vector<align::AlignFrame> frames;
    std::vector<std::vector<std::uint8_t>> profiles;
    std::vector<std::string> reader_warnings;  // what the readers left out of the files
    align::AlignReport report;
    ReportContext context;
    std::string format;  // png, tif or jpg
};

// The frames the options name, read and aligned (nothing is written). Throws Error for bad
// input, Cancelled when asked to stop.
AlignEstimate estimate_alignment(const AlignOptions& options, const CancelToken& cancel);

// Returns the exit status: 0, or 1 with one line on `err` when the frames cannot be aligned
// (nothing is written then). The report goes to `out` (not with --quiet), warnings to `err`.
int run_align(const AlignOptions& options, std::ostream& out, std::ostream& err,
              const CancelToken& cancel = never_cancelled(), Progress& progress = no_progress());

}  // namespace trelmo
