// Bands of rows through the view makers and the row writers.
#include "views/view_render.h"

#include <algorithm>
#include <atomic>

#include "base/parallel.h"
#include "views/view_samples.h"

namespace trelmo {

namespace {

// Rows of one view that one task makes: a band is split so that the views times the parts
// keep every core busy.
constexpr std::size_t kTaskRows = 8;

}  // namespace

// Bands are handled strictly one after another: read, make rows, write. The buffers in `bands` are
// reused by the next band, so each parallel_tasks call must be over before the step after it
// starts.
std::size_t render_views(const ViewRows& rows,
                         const std::vector<std::unique_ptr<ImageWriter>>& writers,
                         const BandReader& read_band, const RowMaker& make_row) {
    const std::size_t views = writers.size();
    const std::size_t channels = static_cast<std::size_t>(rows.format.channels());
    // Unsigned arithmetic: the caller must keep 2 * crop below width.
    const std::size_t out_width = rows.width - 2 * rows.crop;
    const std::size_t out_row_bytes = out_width * rows.format.bytes_per_pixel();
    std::vector<std::vector<std::uint8_t>> bands(views);
    for (auto& b : bands) {
        b.resize(kViewBandRows * out_row_bytes);
    }
    std::atomic<std::size_t> holes{0};
    for (std::size_t y0 = 0; y0 < rows.height; y0 += kViewBandRows) {
        const std::size_t y1 = std::min(rows.height, y0 + kViewBandRows);
        if (rows.cancel != nullptr) {
            rows.cancel->check();
        }
        read_band(y0, y1);
        // Rounded up, so a short last band is covered too: 20 rows give (20 + 7) / 8 = 3 parts,
        // the last of 4 rows.
        const std::size_t parts = (y1 - y0 + kTaskRows - 1) / kTaskRows;
        parallel_tasks(views * parts, [&](std::size_t task) {
            // Tasks count through the parts of view 0, then of view 1 and so on. With 4 parts,
            // task 7 is v = 1, part 3: rows y0 + 24 to y0 + 32. No two tasks share a row of
            // `bands`, so the writes need no lock.
            const std::size_t v = task / parts;
            const std::size_t r0 = y0 + (task % parts) * kTaskRows;
            const std::size_t r1 = std::min(y1, r0 + kTaskRows);
            std::vector<float> scratch(rows.scratch_floats);
            std::vector<float> out(rows.width * channels);
            std::vector<float> z(rows.width);
            std::size_t filled = 0;
            for (std::size_t y = r0; y < r1; ++y) {
                filled += make_row(v + 1, y, scratch.data(), out.data(), z.data());
                float_samples(out.data() + rows.crop * channels, out_width, rows.format,
                              bands[v].data() + (y - y0) * out_row_bytes);
            }
            // Added once per task, which keeps the shared counter out of the row loop.
            holes += filled;
        });
        parallel_tasks(views, [&](std::size_t v) {
            writers[v]->write_rows(bands[v].data(), y1 - y0, out_row_bytes);
        });
        if (rows.progress != nullptr) {
            rows.progress->update(static_cast<double>(y1) / static_cast<double>(rows.height));
        }
    }
    // A last chance to cancel before any file is completed.
    if (rows.cancel != nullptr) {
        rows.cancel->check();
    }
    parallel_tasks(views, [&](std::size_t v) { writers[v]->finish(); });
    return holes.load();
}

}  // namespace trelmo
