// A print job as a budget for the views: how many views its print keeps apart, and how wide
// one of its lenses is in pixels of the picture once the sequence reader has fitted the
// picture into the job's frame (the engine's own fit, so the views and the print agree).
#pragma once

#include <cstddef>
#include <string>

#include "seq2print/run/job_run.h"

namespace trelmo {

// The most views trelmo-views chooses from a job by itself.
inline constexpr std::size_t kMaxJobViews = 48;

// The print's whole pixels per lens, at least 2 and at most kMaxJobViews.
std::size_t job_view_count(const EngineJob& job);

// The pixels of a picture of width x height (named `name` in messages) under one lens of the
// job's print: the width over the fitted width in cells (one cell per lens).
double lens_width_pixels(const EngineJob& job, std::size_t width, std::size_t height,
                         const std::string& name);

}  // namespace trelmo
