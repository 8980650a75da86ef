// Hole filling with the mean of the far side's nearest pixels.
#include "views/hole_fill.h"

#include <cstdint>

#include "views/row_warp.h"

namespace trelmo {

namespace {

// Fills the hole [h0, h1] with the mean of the far side's pixels from `far` (the covered
// pixel beside it) on in the direction `dir` away from the hole (-1 when the far side is on
// the left).
void fill_from_far_side(float* out, float* z, std::ptrdiff_t w, int channels, std::ptrdiff_t h0,
                        std::ptrdiff_t h1, std::ptrdiff_t far, std::ptrdiff_t dir,
                        float same_surface) {
    const float zf = z[far];
    float mean[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    int taken = 0;
    for (std::ptrdiff_t q = far; taken < static_cast<int>(kHoleFillPixels) && q >= 0 && q < w;
         q += dir) {
        if (z[q] == kNoSurface || z[q] - zf > same_surface || zf - z[q] > same_surface) {
            break;
        }
        for (int c = 0; c < channels; ++c) {
            mean[c] += out[q * channels + c];
        }
        ++taken;
    }
    for (int c = 0; c < channels; ++c) {
        mean[c] /= static_cast<float>(taken);
    }
    for (std::ptrdiff_t p = h0; p <= h1; ++p) {
        for (int c = 0; c < channels; ++c) {
            out[p * channels + c] = mean[c];
        }
        z[p] = zf;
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
        fill_from_far_side(out, z, w, channels, h0, h1, far, far_left ? -1 : 1, same_surface);
        filled += static_cast<std::size_t>(h1 - h0 + 1);
    }
    return filled;
}

}  // namespace trelmo
