// The view count and the lens width of a job.
#include "views_cli/views_budget.h"

#include <algorithm>

#include "imaging/codecs/image_file.h"
#include "seq2print/canvas/lens_pixels.h"
#include "seq2print/sequence/readim.h"

namespace trelmo {

// One whole pixel per lens still gives 2 views, since the shift formula divides by views - 1; 60
// pixels give 48.
std::size_t job_view_count(const EngineJob& job) {
    const std::int64_t n = whole_pixels_per_lens(job.hppi, job.lpic);
    return static_cast<std::size_t>(
        std::clamp<std::int64_t>(n, 2, static_cast<std::int64_t>(kMaxJobViews)));
}

// A picture 3000 pixels wide that is fitted to 600 cells has 5 pixels under each lens. The result
// is seldom whole, hence the double.
double lens_width_pixels(const EngineJob& job, std::size_t width, std::size_t height,
                         const std::string& name) {
    ImageSize size;
    size.width = width;
    size.height = height;
    const FittedSize fitted = fit_picture(job.fw, job.fh, job.lpic, job.vppi, size, name);
    return static_cast<double>(width) / static_cast<double>(fitted.width);
}

}  // namespace trelmo
