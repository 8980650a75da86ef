// Differences between simulated views and the images they should show.
#include "seq2print/preview/view_comparison.h"

#include <cstdint>

#include "base/error.h"
#include "base/parallel.h"
#include "imaging/image_ops.h"

namespace trelmo {

// Measures how far images differ and sets each simulated view against the sequence images.
// mean_difference does the pixel work one row at a time, so it holds only two converted rows
// however large the images are. compare_views fills an n by m table with its results in parallel,
// then scans the finished table serially, one stretch of m values per view.
double mean_difference(const Image& a, const Image& b) {
    if (a.width() != b.width() || a.height() != b.height()) {
        throw Error("Images of different sizes cannot be compared.");
    }
    const PixelFormat rgb{ColorType::RGB, 8};
    const std::size_t w = a.width();
    std::vector<std::uint8_t> ra(w * 3);
    std::vector<std::uint8_t> rb(w * 3);
    double total = 0.0;
    for (std::size_t y = 0; y < a.height(); ++y) {
        convert_row(a.row(y), a.format(), ra.data(), rgb, w);
        convert_row(b.row(y), b.format(), rb.data(), rgb, w);
        std::uint64_t row = 0;
        for (std::size_t s = 0; s < w * 3; ++s) {
            row += static_cast<std::uint64_t>(ra[s] > rb[s] ? ra[s] - rb[s] : rb[s] - ra[s]);
        }
        total += static_cast<double>(row);
    }
    const double samples = static_cast<double>(w) * static_cast<double>(a.height()) * 3.0;
    return samples > 0.0 ? total / samples : 0.0;
}

std::vector<ViewMatch> compare_views(const std::vector<Image>& views,
                                     const std::vector<Image>& expected) {
    const std::size_t n = views.size();
    const std::size_t m = expected.size();
    std::vector<double> differences(n * m);
    // Task i stands for one pair: with m = 3, i = 7 is view 2 against image 1. Each task writes
    // its own element, so no lock is needed.
    parallel_tasks(n * m, [&](std::size_t i) {
        differences[i] = mean_difference(views[i / m], expected[i % m]);
    });
    std::vector<ViewMatch> matches(n);
    for (std::size_t k = 0; k < n; ++k) {
        const double* d = &differences[k * m];
        ViewMatch& match = matches[k];
        // A view without an expected image keeps own at 0.0, so other_is_nearer stays false for it
        // even when nearest is set.
        if (k < m) {
            match.own = d[k];
        }
        for (std::size_t j = 0; j < m; ++j) {
            if (j != k && (!match.nearest || d[j] < match.nearest_difference)) {
                match.nearest = j;
                match.nearest_difference = d[j];
            }
        }
    }
    return matches;
}

}  // namespace trelmo
