// Hole filling from the far side of each hole, mirrored, then smoothed.
#include "views/hole_fill.h"

#include <cstdint>

#include "views/row_warp.h"

namespace trelmo {

namespace {

void copy_pixel(const float* from, float* to, int channels) {
    for (int c = 0; c < channels; ++c) {
        to[c] = from[c];
    }
}

// Mirrors the far side into the hole [h0, h1]; `far` is the covered pixel beside it and `dir`
// the direction away from the hole (-1 when the far side is on the left).
void mirror_into(float* out, float* z, std::ptrdiff_t w, int channels, std::ptrdiff_t h0,
                 std::ptrdiff_t h1, std::ptrdiff_t far, std::ptrdiff_t dir, float same_surface) {
    const float zf = z[far];
    const std::ptrdiff_t n = h1 - h0 + 1;
    std::ptrdiff_t last = far;
    for (std::ptrdiff_t j = 0; j < n; ++j) {
        const std::ptrdiff_t p = dir < 0 ? h0 + j : h1 - j;
        const std::ptrdiff_t q = far + dir * j;
        if (q >= 0 && q < w && z[q] != kNoSurface && z[q] - zf <= same_surface &&
            zf - z[q] <= same_surface) {
            last = q;
        }
        copy_pixel(out + last * channels, out + p * channels, channels);
        z[p] = zf;
    }
}

// The [1 2 1] / 4 pass over [h0, h1], reading the unsmoothed neighbours within [lo, hi]
// (the hole and its far side's edge pixel: the near side is never read).
void smooth(float* out, int channels, std::ptrdiff_t h0, std::ptrdiff_t h1, std::ptrdiff_t lo,
            std::ptrdiff_t hi) {
    float before[4];
    copy_pixel(out + (h0 > lo ? h0 - 1 : h0) * channels, before, channels);
    for (std::ptrdiff_t p = h0; p <= h1; ++p) {
        const std::ptrdiff_t next = p < hi ? p + 1 : p;
        float* px = out + p * channels;
        const float* nx = out + next * channels;
        for (int c = 0; c < channels; ++c) {
            const float here = px[c];
            px[c] = 0.25f * (before[c] + 2.0f * here + nx[c]);
            before[c] = here;
        }
    }
}

}  // namespace

std::size_t fill_holes(float* out, float* z, std::size_t width, int channels, float same_surface) {
    const auto w = static_cast<std::ptrdiff_t>(width);
    std::size_t filled = 0;
    std::ptrdiff_t x = 0;
    while (x < w) {
        if (z[x] != kNoSurface) {
            ++x;
            continue;
        }
        const std::ptrdiff_t h0 = x;
        while (x < w && z[x] == kNoSurface) {
            ++x;
        }
        const std::ptrdiff_t h1 = x - 1;
        const bool has_left = h0 > 0;
        const bool has_right = h1 + 1 < w;
        if (!has_left && !has_right) {
            return filled;  // no surface on this row at all
        }
        const bool far_left = has_left && (!has_right || z[h0 - 1] <= z[h1 + 1]);
        const std::ptrdiff_t far = far_left ? h0 - 1 : h1 + 1;
        mirror_into(out, z, w, channels, h0, h1, far, far_left ? -1 : 1, same_surface);
        smooth(out, channels, h0, h1, far_left ? far : h0, far_left ? h1 : far);
        filled += static_cast<std::size_t>(h1 - h0 + 1);
    }
    return filled;
}

}  // namespace trelmo
