// The preview benchmark: the time the preview window needs per update (a new eye position or
// lens pitch) on the large job's print, and the time to make the reduced copy it works from.
//
//   trelmo-preview-bench [--full] [--updates N]
//
// Without --full the reduced copy (every print column, 900 rows) is filled directly; with
// --full the whole print (about 7 GB for the large job) is made in memory and reduced, as the
// window does after reading it.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/parallel.h"
#include "preview/preview_model.h"
#include "seq2print/preview/lens_view.h"
#include "seq2print/preview/print_geometry.h"

namespace {

using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point t) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

// Rows of a print: stripes that change from column to column and row to row.
void fill_rows(trelmo::Image& im) {
    trelmo::parallel_rows(im.height(), 16, [&im](std::size_t first, std::size_t end) {
        for (std::size_t y = first; y < end; ++y) {
            std::uint8_t* row = im.row(y);
            for (std::size_t i = 0; i < im.row_bytes(); ++i) {
                row[i] = static_cast<std::uint8_t>((i * 7 + y * 3) & 0xFF);
            }
        }
    });
}

}  // namespace

int main(int argc, char** argv) {
    bool full = false;
    int updates = 300;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--full") {
            full = true;
        } else if (a == "--updates" && i + 1 < argc) {
            updates = std::max(1, std::atoi(argv[++i]));
        } else {
            std::fprintf(stderr, "usage: trelmo-preview-bench [--full] [--updates N]\n");
            return 2;
        }
    }
    // The large job with 12 views of 2000 x 1500.
    trelmo::PreviewModel m;
    m.job.hppi = 2400;
    m.job.vppi = 1200;
    m.job.lpic = 40;
    m.job.fw = 1000;
    m.job.fh = 500;
    m.job.marginh = 5;
    m.job.tpos = "ext";
    m.views = 12;
    m.fitting_views = {12};
    m.picture =
        trelmo::fit_picture(m.job.fw, m.job.fh, m.job.lpic, m.job.vppi, {2000, 1500}, "1.jpg");
    const trelmo::PrintGeometry g = trelmo::print_geometry(m.job, m.views, m.picture);
    m.print_width = g.print_width;
    m.print_height = g.print_height;
    std::printf(
        "large job: print %lld x %lld pixels (%.2f gigapixels), picture %lld cells x %lld rows\n",
        static_cast<long long>(g.print_width), static_cast<long long>(g.print_height),
        static_cast<double>(g.print_width) * static_cast<double>(g.print_height) / 1e9,
        static_cast<long long>(g.picture_cells), static_cast<long long>(g.picture_rows));
    std::printf("workers: %zu\n", trelmo::worker_count());

    if (full) {
        auto t = Clock::now();
        trelmo::Image print(static_cast<std::size_t>(g.print_width),
                            static_cast<std::size_t>(g.print_height), trelmo::PixelFormat{});
        fill_rows(print);
        std::printf("full print made in memory: %.1f GB in %.0f ms\n",
                    static_cast<double>(print.byte_size()) / 1e9, ms_since(t));
        t = Clock::now();
        m.reduced = trelmo::reduce_print(print, g, trelmo::kPreviewRows);
        std::printf("reduced copy (%zu x %zu): %.0f ms\n", m.reduced.image.width(),
                    m.reduced.image.height(), ms_since(t));
    } else {
        m.reduced.geometry = g;
        m.reduced.geometry.picture_top = 0;
        m.reduced.geometry.picture_rows = static_cast<std::int64_t>(trelmo::kPreviewRows);
        m.reduced.geometry.print_height = m.reduced.geometry.picture_rows;
        m.reduced.geometry.vppi = g.vppi * static_cast<double>(trelmo::kPreviewRows) /
                                  static_cast<double>(g.picture_rows);
        m.reduced.image = trelmo::Image(static_cast<std::size_t>(g.print_width),
                                        trelmo::kPreviewRows, trelmo::PixelFormat{});
        fill_rows(m.reduced.image);
    }
    std::printf("reduced copy: %.0f MB\n", static_cast<double>(m.reduced.image.byte_size()) / 1e6);
    {
        const auto t = Clock::now();
        m.by_column = trelmo::columns_of(
            trelmo::ReducedPrint{std::move(m.reduced.image), m.reduced.geometry});
        std::printf("turned on its side: %.0f ms\n", ms_since(t));
    }

    // Updates as a drag and pitch changes make them: the view plus its copy for display.
    std::vector<double> times;
    std::vector<std::uint8_t> shown;
    for (int i = 0; i < updates; ++i) {
        const double t = (i % 200 + 0.5) / 200.0;
        const double lens = m.job.lpic + (i % 3 == 0 ? 0.0 : 0.01 * (i % 40));
        const auto start = Clock::now();
        const trelmo::Image view = trelmo::preview_view(m, t, lens);
        shown.resize(view.byte_size());
        std::memcpy(shown.data(), view.data(), view.byte_size());
        times.push_back(ms_since(start));
    }
    std::sort(times.begin(), times.end());
    std::printf(
        "per update (%d updates, view %lld x %zu): median %.2f ms, 95%% %.2f ms, max %.2f ms\n",
        updates, static_cast<long long>(g.picture_cells), trelmo::kPreviewRows,
        times[times.size() / 2], times[times.size() * 95 / 100], times.back());
    return 0;
}
