// The view count, the lens width of a job and the budget of the views.
#include "views_cli/views_budget.h"

#include <algorithm>

#include "base/error.h"
#include "imaging/codecs/image_file.h"
#include "seq2print/canvas/lens_pixels.h"
#include "seq2print/sequence/readim.h"
#include "views_cli/views_output.h"

namespace trelmo {

namespace {

// The widest shift within the picture's width: checked before the crop is counted from it.
void check_shift_fits(const ViewsBudget& b, std::size_t width) {
    if (b.shift.widest() > static_cast<double>(width)) {
        throw Error("The parallax of " + short_number(b.shift.parallax, 2) +
                    " px would shift views by " + short_number(b.shift.widest(), 2) +
                    " px, more than the picture's width of " + std::to_string(width) + " px.");
    }
}

void check_crop_fits(const ViewsBudget& b, std::size_t width) {
    // Equality is refused too, so at least one column is left: a picture 100 px wide allows a crop
    // of 49 but not 50.
    if (2 * b.crop >= width) {
        throw Error("--crop would take " + std::to_string(b.crop) +
                    " columns off each side of a picture " + std::to_string(width) + " px wide.");
    }
}

// The parallax from the job's lens step; with --crop, cropped views are fitted into the frame
// at their own width: a few rounds bring the lens width and the crop into agreement.
void parallax_from_job(const ViewsOptions& o, const EngineJob& job, const BudgetPicture& p,
                       double focus, ViewsBudget& b) {
    const double step = o.lens_step ? *o.lens_step : 1.0;
    b.shift.parallax = parallax_for_step(b.shift.views, focus, step * b.lens);
    // Cropping narrows the picture that is fitted, which changes the lens width, then the
    // parallax, then the crop again. The rounds stop once the crop repeats; the limit of 8 ends
    // the loop if it never settles.
    for (int round = 0; round < 8 && o.crop; ++round) {
        const std::size_t crop = edge_columns(b.shift);
        // Half the width or more would bring the unsigned p.width - 2 * crop to zero or wrap it
        // round. The loop stops before that, and choose_budget's closing checks report the error.
        if (crop == b.crop || 2 * crop >= p.width) {
            break;
        }
        b.crop = crop;
        b.lens = lens_width_pixels(job, p.width - 2 * crop, p.height, p.name);
        b.shift.parallax = parallax_for_step(b.shift.views, focus, step * b.lens);
    }
}

}  // namespace

std::size_t job_view_count(const EngineJob& job) {
    const std::int64_t n = whole_pixels_per_lens(job.hppi, job.lpic);
    // Clamped while still signed, so a count below 2 becomes 2 before the cast to an unsigned
    // type; 60 pixels per lens give 48 views.
    return static_cast<std::size_t>(
        std::clamp<std::int64_t>(n, 2, static_cast<std::int64_t>(kMaxJobViews)));
}

double lens_width_pixels(const EngineJob& job, std::size_t width, std::size_t height,
                         const std::string& name) {
    ImageSize size;
    size.width = width;
    size.height = height;
    const FittedSize fitted = fit_picture(job.fw, job.fh, job.lpic, job.vppi, size, name);
    // A picture 3000 px wide that is fitted to 600 cells has 5 px under each lens.
    return static_cast<double>(width) / static_cast<double>(fitted.width);
}

ViewsBudget choose_budget(const ViewsOptions& o, const std::optional<EngineJob>& job,
                          const BudgetPicture& picture, double focus,
                          const std::function<void(const std::string&)>& warn) {
    ViewsBudget b;
    b.shift.focus = focus;
    // A given --views wins over the job's count, and the job's over the default.
    b.shift.views = o.views ? *o.views : job ? job_view_count(*job) : kDefaultViews;
    if (job) {
        if (const std::optional<std::string> warning = view_count_warning(
                static_cast<std::int64_t>(b.shift.views), job->hppi, job->lpic)) {
            warn(*warning);
        }
    }
    if (o.parallax) {
        b.shift.parallax = *o.parallax;
    } else if (!job) {
        // A picture 2000 px wide gets 60 px.
        b.shift.parallax = kDefaultParallaxShare * static_cast<double>(picture.width);
        b.default_parallax = true;
    }
    if (job) {
        b.lens = lens_width_pixels(*job, picture.width, picture.height, picture.name);
        if (!o.parallax) {
            // Only a given parallax is compared with the lens, since a derived one already follows
            // the lens step. A widest step of 12 px over lenses of 5 px is reported as 2.4 lens
            // widths.
            parallax_from_job(o, *job, picture, focus, b);
        } else if (b.shift.widest_step() > b.lens) {
            warn("the parallax of " + short_number(b.shift.parallax, 2) +
                 " px moves points by up to " + short_number(b.shift.widest_step() / b.lens, 2) +
                 " lens widths between successive views, more than one.");
        }
    }
    check_shift_fits(b, picture.width);
    // Counted afresh from the final parallax, because the rounds may have ended with a crop that
    // belongs to an earlier one.
    b.crop = o.crop ? edge_columns(b.shift) : 0;
    check_crop_fits(b, picture.width);
    return b;
}

}  // namespace trelmo
