// The bleed job: a job whose frame is the bleed box. A print with a bleed of b mm is the print
// of the same job with a frame (fw + 2 b) x (fh + 2 b): the same fit, cells, canvas, margins,
// targets by their position code (relative to that frame), calibration and bytes. The job's
// own frame is the trim, the bleed box less b on every side.
#pragma once

#include "seq2print/run/job_run.h"

namespace trelmo {

inline constexpr double kMaxBleedMm = 20.0;

// Throws Error unless 0 <= bleed_mm <= kMaxBleedMm.
void check_bleed(double bleed_mm);

// `job` with its frame grown by `bleed_mm` on every side.
EngineJob bleed_job(const EngineJob& job, double bleed_mm);

}  // namespace trelmo
