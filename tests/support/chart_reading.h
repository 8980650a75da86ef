// Reading a pitch-test chart back from its pixels, as a person with a loupe would: where the
// bands are, how wide their cells are, and what ink the label column carries.
#pragma once

#include <algorithm>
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

// The cell period of a row of dark bars on white, in pixels, from column `left` on: the
// centre of each dark bar is the middle of its two crossings of mid-grey (interpolated
// between pixels), and the period is the least-squares slope of the centres against their
// count. The first and the last bar are left out: they meet the band's edges.
inline double bar_period(const Image& grey, std::size_t y, std::size_t left) {
    const std::uint8_t* row = grey.row(y);
    const double mid = 127.5;
    std::vector<double> centres;
    double down = -1;
    for (std::size_t x = left + 1; x < grey.width(); ++x) {
        const double a = row[x - 1];
        const double b = row[x];
        const double at = static_cast<double>(x - 1) + (a - mid) / (a - b);
        if (a >= mid && b < mid) {
            down = at;
        } else if (a < mid && b >= mid && down >= 0) {
            centres.push_back((down + at) / 2);
            down = -1;
        }
    }
    if (centres.size() < 4) {
        return 0;
    }
    centres.erase(centres.begin());
    centres.pop_back();
    const auto n = static_cast<double>(centres.size());
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (std::size_t i = 0; i < centres.size(); ++i) {
        const auto x = static_cast<double>(i);
        sx += x;
        sy += centres[i];
        sxx += x * x;
        sxy += x * centres[i];
    }
    return (n * sxy - sx * sy) / (n * sxx - sx * sx);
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
