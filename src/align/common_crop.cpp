// The covered interval of a row, and the search for the best pair of rows.
#include "align/common_crop.h"

#include <algorithm>
#include <cmath>

namespace trelmo::align {

namespace {

// Both ends are inclusive, and right < left means empty. Narrowing only raises left and lowers
// right, so an interval once empty stays empty.
struct Interval {
    double left;
    double right;
};

// Narrows `in` to the x where low <= p x + q <= high.
void narrow(Interval& in, double p, double q, double low, double high) {
    // With p practically zero the value is q along the whole row, so the bound holds everywhere or
    // nowhere, and dividing would give meaningless ends. An unrotated frame comes here with m[3] =
    // 0.
    if (std::abs(p) < 1e-12) {
        if (q < low || q > high) {
            in.right = in.left - 1.0;
        }
        return;
    }
    double a = (low - q) / p;
    double b = (high - q) / p;
    // A negative p reverses the ends: p = -1, q = 10 held within 0 to 8 gives a = 10 and b = 2.
    if (a > b) {
        std::swap(a, b);
    }
    in.left = std::max(in.left, a);
    in.right = std::min(in.right, b);
}

Interval covered(const std::vector<std::array<double, 6>>& maps, double w, double h, double y) {
    Interval in{0.0, w - 1.0};
    for (const auto& m : maps) {
        narrow(in, m[0], m[1] * y + m[2], 0.0, w - 1.0);
        narrow(in, m[3], m[4] * y + m[5], 0.0, h - 1.0);
    }
    return in;
}

// Whole pixel columns covered on both rows, as [first, last]; last < first when none.
std::pair<long, long> columns(const std::vector<std::array<double, 6>>& maps, double w, double h,
                              long y0, long y1) {
    const Interval a = covered(maps, w, h, static_cast<double>(y0));
    const Interval b = covered(maps, w, h, static_cast<double>(y1));
    const double eps = 1e-9;
    // Rounds inwards to whole pixels; the tolerance keeps a column that rounding error alone would
    // drop, so a left end of 3.0000000001 gives 3, not 4.
    return {static_cast<long>(std::ceil(std::max(a.left, b.left) - eps)),
            static_cast<long>(std::floor(std::min(a.right, b.right) + eps))};
}

double area(const std::vector<std::array<double, 6>>& maps, double w, double h, long y0, long y1) {
    const auto [first, last] = columns(maps, w, h, y0, y1);
    if (last < first || y1 < y0) {
        return 0.0;
    }
    return static_cast<double>(last - first + 1) * static_cast<double>(y1 - y0 + 1);
}

}  // namespace

Rect common_crop(const std::vector<std::array<double, 6>>& to_frame, std::size_t width,
                 std::size_t height) {
    const double w = static_cast<double>(width);
    const double h = static_cast<double>(height);
    const long rows = static_cast<long>(height);
    // For 4000 rows the step is 15, which leaves about 36,000 pairs to try instead of 8 million.
    const long step = std::max<long>(1, rows / 256);
    long best0 = 0, best1 = rows - 1;
    double best = -1.0;
    for (long y0 = 0; y0 < rows; y0 += step) {
        for (long y1 = rows - 1; y1 >= y0; y1 -= step) {
            const double a = area(to_frame, w, h, y0, y1);
            if (a > best) {
                best = a;
                best0 = y0;
                best1 = y1;
            }
        }
    }
    // Fixed copies of the coarse centre, because best0 and best1 move while the loops below still
    // take their bounds from it.
    const long c0 = best0, c1 = best1;
    for (long y0 = std::max<long>(0, c0 - step); y0 <= std::min(rows - 1, c0 + step); ++y0) {
        for (long y1 = std::max(y0, c1 - step); y1 <= std::min(rows - 1, c1 + step); ++y1) {
            const double a = area(to_frame, w, h, y0, y1);
            if (a > best) {
                best = a;
                best0 = y0;
                best1 = y1;
            }
        }
    }
    Rect r;
    // No pair covered a single column, so last < first and the width below could wrap as unsigned;
    // place_output takes the empty rectangle as no common area.
    if (best <= 0.0) {
        return r;
    }
    const auto [first, last] = columns(to_frame, w, h, best0, best1);
    r.x = static_cast<std::size_t>(first);
    r.y = static_cast<std::size_t>(best0);
    r.width = static_cast<std::size_t>(last - first + 1);
    r.height = static_cast<std::size_t>(best1 - best0 + 1);
    return r;
}

}  // namespace trelmo::align
