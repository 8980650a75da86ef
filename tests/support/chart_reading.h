// Reading a pitch-test chart back from its pixels, as a person with a loupe would: where the
// bands are, how wide their cells are, and what ink the label column carries.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "imaging/image.h"

namespace trelmo::test {

// Rows [first, end) of one run.
struct RowRun {
    std::size_t first = 0;
    std::size_t end = 0;
};

// Ink: an 8-bit grey sample darker than mid-grey.
inline bool is_ink(std::uint8_t v) {
    return v < 128;
}

// The runs of rows that carry ink in the columns [left, right) of a grey image.
inline std::vector<RowRun> inked_row_runs(const Image& grey, std::size_t left, std::size_t right) {
    std::vector<RowRun> runs;
    bool inside = false;
    for (std::size_t y = 0; y < grey.height(); ++y) {
        bool ink = false;
        for (std::size_t x = left; x < right && !ink; ++x) {
            ink = is_ink(grey.row(y)[x]);
        }
        if (ink && !inside) {
            runs.push_back({y, y + 1});
        } else if (ink) {
            runs.back().end = y + 1;
        }
        inside = ink;
    }
    return runs;
}

// The centres of the dark bars of a row of bars on white, from column `left` on, in pixels.
// The bars are found where the row crosses mid-grey; each bar's centre is the centroid of its
// darkness (255 minus the sample) between the middles of the white gaps on its two sides, so
// the grey of its resampled edges counts where it lies. The first and the last bar are left
// out: they meet the band's edges.
inline std::vector<double> bar_centres(const Image& grey, std::size_t y, std::size_t left) {
    const std::uint8_t* row = grey.row(y);
    const double mid = 127.5;
    // Mid-grey crossings: where a bar starts (downwards) and ends (upwards).
    std::vector<double> starts, ends;
    for (std::size_t x = left + 1; x < grey.width(); ++x) {
        const double a = row[x - 1];
        const double b = row[x];
        const double at = static_cast<double>(x - 1) + (a - mid) / (a - b);
        if (a >= mid && b < mid) {
            starts.push_back(at);
        } else if (a < mid && b >= mid && !starts.empty()) {
            ends.push_back(at);
        }
    }
    // Bar k lies between the gap middles (ends[k-1] + starts[k]) / 2 and
    // (ends[k] + starts[k+1]) / 2.
    std::vector<double> centres;
    for (std::size_t k = 1; k + 1 < starts.size() && k < ends.size(); ++k) {
        const auto from = static_cast<std::size_t>(std::ceil((ends[k - 1] + starts[k]) / 2));
        const auto to = static_cast<std::size_t>(std::floor((ends[k] + starts[k + 1]) / 2));
        double mass = 0, moment = 0;
        for (std::size_t x = from; x <= to; ++x) {
            const double dark = 255.0 - row[x];
            mass += dark;
            moment += dark * static_cast<double>(x);
        }
        centres.push_back(moment / mass);
    }
    return centres;
}

// How far, at most, the centres lie from the best-placed grid of the given period: the grid
// a + k * period whose offset a makes the largest distance smallest.
inline double grid_misfit(const std::vector<double>& centres, double period) {
    double lo = 0, hi = 0;
    for (std::size_t k = 0; k < centres.size(); ++k) {
        const double r = centres[k] - static_cast<double>(k) * period;
        lo = k == 0 ? r : std::min(lo, r);
        hi = k == 0 ? r : std::max(hi, r);
    }
    return (hi - lo) / 2;
}

// A connected group of ink pixels (8-neighbours) and its box, [left, right) x [top, bottom).
struct InkBlob {
    std::size_t left = 0, top = 0, right = 0, bottom = 0;
    std::size_t pixels = 0;
};

// The ink blobs inside the box [left, right) x [top, bottom), ordered by their left edge.
inline std::vector<InkBlob> ink_blobs(const Image& grey, std::size_t left, std::size_t top,
                                      std::size_t right, std::size_t bottom) {
    const std::size_t w = right - left;
    const std::size_t h = bottom - top;
    std::vector<char> seen(w * h, 0);
    std::vector<InkBlob> blobs;
    std::vector<std::pair<std::size_t, std::size_t>> stack;
    for (std::size_t y0 = 0; y0 < h; ++y0) {
        for (std::size_t x0 = 0; x0 < w; ++x0) {
            if (seen[y0 * w + x0] || !is_ink(grey.row(top + y0)[left + x0])) {
                continue;
            }
            InkBlob blob{x0, y0, x0 + 1, y0 + 1, 0};
            stack.push_back({x0, y0});
            seen[y0 * w + x0] = 1;
            while (!stack.empty()) {
                const auto [x, y] = stack.back();
                stack.pop_back();
                ++blob.pixels;
                blob.left = std::min(blob.left, x);
                blob.right = std::max(blob.right, x + 1);
                blob.top = std::min(blob.top, y);
                blob.bottom = std::max(blob.bottom, y + 1);
                for (int dy = -1; dy <= 1; ++dy) {
                    for (int dx = -1; dx <= 1; ++dx) {
                        const auto nx = static_cast<std::ptrdiff_t>(x) + dx;
                        const auto ny = static_cast<std::ptrdiff_t>(y) + dy;
                        if (nx < 0 || ny < 0 || nx >= static_cast<std::ptrdiff_t>(w) ||
                            ny >= static_cast<std::ptrdiff_t>(h)) {
                            continue;
                        }
                        const auto ux = static_cast<std::size_t>(nx);
                        const auto uy = static_cast<std::size_t>(ny);
                        if (!seen[uy * w + ux] && is_ink(grey.row(top + uy)[left + ux])) {
                            seen[uy * w + ux] = 1;
                            stack.push_back({ux, uy});
                        }
                    }
                }
            }
            blob.left += left;
            blob.right += left;
            blob.top += top;
            blob.bottom += top;
            blobs.push_back(blob);
        }
    }
    std::sort(blobs.begin(), blobs.end(),
              [](const InkBlob& a, const InkBlob& b) { return a.left < b.left; });
    return blobs;
}

}  // namespace trelmo::test
