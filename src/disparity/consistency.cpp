// The consistency check both ways and the far-side fill.
#include "disparity/consistency.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "base/parallel.h"

namespace trelmo {

namespace {

// The map of `own` checked against `other`: `sign` is -1 for the left picture (its point lies
// at x - d in the right one) and +1 for the right picture.
DisparityMap checked(const RawDisparities& raw, const std::vector<float>& own,
                     const std::vector<float>& other, float sign, float tolerance) {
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
                if (std::isfinite(back) && std::abs(back - d) <= tolerance) {
                    m.reliable[i] = 1;
                }
            }
        }
    });
    return m;
}

}  // namespace

CheckedPair check_consistency(const RawDisparities& raw, float tolerance) {
    CheckedPair p;
    p.left = checked(raw, raw.left, raw.right, -1.0f, tolerance);
    p.right = checked(raw, raw.right, raw.left, 1.0f, tolerance);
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
                float fill = farthest;
                const bool left = a > 0;
                const bool right = x < w;
                if (left && right) {
                    fill = std::min(v[a - 1], v[x]);
                } else if (left) {
                    fill = v[a - 1];
                } else if (right) {
                    fill = v[x];
                }
                std::fill(v + a, v + x, fill);
            }
        }
    });
}

}  // namespace trelmo
