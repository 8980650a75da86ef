// The consistency check both ways and the far-side fill.
#include "disparity/consistency.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "base/parallel.h"

namespace trelmo {

namespace {

// The luma of a row at position u, linear between its pixels.
float luma_at(const std::uint8_t* row, std::size_t width, float u) {
    const float c = std::clamp(u, 0.0f, static_cast<float>(width - 1));
    const auto i = std::min(width - 2 + (width == 1 ? 1 : 0), static_cast<std::size_t>(c));
    const std::size_t j = std::min(width - 1, i + 1);
    const float f = c - static_cast<float>(i);
    return (1.0f - f) * static_cast<float>(row[i]) + f * static_cast<float>(row[j]);
}

// The map of `own` checked against `other`: `sign` is -1 for the left picture (its point lies
// at x - d in the right one) and +1 for the right picture.
DisparityMap checked(const RawDisparities& raw, const std::vector<float>& own,
                     const std::vector<float>& other, const std::uint8_t* own_luma,
                     const std::uint8_t* other_luma, float sign, float tolerance) {
    DisparityMap m;
    m.width = raw.width;
    m.height = raw.height;
    m.values = own;
    m.reliable.assign(own.size(), 0);
    const auto w = static_cast<long>(raw.width);
    parallel_rows(raw.height, 16, [&](std::size_t y0, std::size_t y1) {
        for (std::size_t y = y0; y < y1; ++y) {
            for (long x = 0; x < w; ++x) {
                const std::size_t i = y * raw.width + static_cast<std::size_t>(x);
                const float d = own[i];
                if (!(std::abs(d) < static_cast<float>(w))) {
                    continue;  // none, or leading beyond any picture
                }
                const long u = std::lround(static_cast<float>(x) + sign * d);
                if (u < 0 || u >= w) {
                    continue;  // leads out of the other picture: seen by this camera alone
                }
                const float back = other[y * raw.width + static_cast<std::size_t>(u)];
                if (!std::isfinite(back) || std::abs(back - d) > tolerance) {
                    continue;
                }
                if (own_luma != nullptr &&
                    std::abs(static_cast<float>(own_luma[i]) -
                             luma_at(other_luma + y * raw.width, raw.width,
                                     static_cast<float>(x) + sign * d)) > raw.luma_tolerance) {
                    continue;
                }
                m.reliable[i] = 1;
            }
        }
    });
    return m;
}

// The fill of the rejected run [a, b) of a row: the farthest kept disparity within the run's
// length beyond either end (so that a near object's disparity spread a few pixels past its
// edge, which leads back consistently, does not stand for the background it hides), or the
// map's farthest where the row keeps nothing.
float far_side(const float* v, const std::uint8_t* ok, std::size_t w, std::size_t a, std::size_t b,
               float farthest) {
    const std::size_t reach = std::max<std::size_t>(b - a, 2);
    const std::size_t lo = a > reach ? a - reach : 0;
    const std::size_t hi = std::min(w, b + reach);
    float fill = std::numeric_limits<float>::infinity();
    for (std::size_t x = lo; x < hi; ++x) {
        if ((x < a || x >= b) && ok[x] != 0) {
            fill = std::min(fill, v[x]);
        }
    }
    return std::isfinite(fill) ? fill : farthest;
}

}  // namespace

CheckedPair check_consistency(const RawDisparities& raw, float tolerance) {
    CheckedPair p;
    p.left = checked(raw, raw.left, raw.right, raw.left_luma, raw.right_luma, -1.0f, tolerance);
    p.right = checked(raw, raw.right, raw.left, raw.right_luma, raw.left_luma, 1.0f, tolerance);
    fill_from_far_side(p.left);
    fill_from_far_side(p.right);
    return p;
}

void fill_from_far_side(DisparityMap& map) {
    float farthest = std::numeric_limits<float>::infinity();
    for (std::size_t i = 0; i < map.values.size(); ++i) {
        if (map.reliable[i] != 0) {
            farthest = std::min(farthest, map.values[i]);
        }
    }
    if (!std::isfinite(farthest)) {
        farthest = 0.0f;
    }
    const std::size_t w = map.width;
    parallel_rows(map.height, 16, [&](std::size_t y0, std::size_t y1) {
        for (std::size_t y = y0; y < y1; ++y) {
            float* v = map.values.data() + y * w;
            const std::uint8_t* ok = map.reliable.data() + y * w;
            std::size_t x = 0;
            while (x < w) {
                if (ok[x] != 0) {
                    ++x;
                    continue;
                }
                const std::size_t a = x;
                while (x < w && ok[x] == 0) {
                    ++x;
                }
                std::fill(v + a, v + x, far_side(v, ok, w, a, x, farthest));
            }
        }
    });
}

}  // namespace trelmo
