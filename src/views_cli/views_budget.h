// The budget of the views, as trelmo-views and the workshop's views step both choose it: the
// view count, the parallax and the columns --crop takes off, from the options and a job when
// one is given (how many views its print keeps apart, and how wide one of its lenses is in
// pixels of the picture once the sequence reader has fitted the picture into the job's frame:
// the engine's own fit, so the views and the print agree).
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

#include "seq2print/run/job_run.h"
#include "views/view_shift.h"
#include "views_cli/views_options.h"

namespace trelmo {

// The most views trelmo-views chooses from a job by itself.
inline constexpr std::size_t kMaxJobViews = 48;
// Without a job or a view count.
inline constexpr std::size_t kDefaultViews = 12;
// Without a job or a parallax: this share of the picture's width.
inline constexpr double kDefaultParallaxShare = 0.03;

// The print's whole pixels per lens, at least 2 and at most kMaxJobViews.
std::size_t job_view_count(const EngineJob& job);

// The pixels of a picture of width x height (named `name` in messages) under one lens of the
// job's print: the width over the fitted width in cells (one cell per lens).
double lens_width_pixels(const EngineJob& job, std::size_t width, std::size_t height,
                         const std::string& name);

// The picture the views are made from: its size, and its name for messages.
struct BudgetPicture {
    std::size_t width = 0;
    std::size_t height = 0;
    std::string name;
};

struct ViewsBudget {
    ViewShift shift;
    std::size_t crop = 0;           // columns taken off each side
    double lens = 0.0;              // pixels of the picture per lens, with a job
    bool default_parallax = false;  // the share of the picture's width, without a job
};

// The budget of `o`'s views (count, parallax, lens step, crop; its focus is `focus`) for the
// picture, with `job` when one is given: the count and the lens width from the job unless
// given, the parallax from the lens step unless given, and with --crop a few rounds that bring
// the lens width of the cropped views and the crop into agreement. Throws Error when the
// shift or the crop would be wider than the picture. `warn` hears each warning (without
// "warning: ") as it is found, before any such Error.
ViewsBudget choose_budget(const ViewsOptions& o, const std::optional<EngineJob>& job,
                          const BudgetPicture& picture, double focus,
                          const std::function<void(const std::string&)>& warn);

}  // namespace trelmo
