// The surface-by-surface forward warp of a row, back-mapping each view pixel into the surface
// that lands on it.
#include "views/row_warp.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "views/keys_taps.h"

namespace trelmo {

namespace {

// Neighbours whose shifts differ by more than this many pixels belong to different surfaces.
constexpr float kSurfaceBreak = 1.0f;

struct Surface {
    std::ptrdiff_t a;  // first pixel
    std::ptrdiff_t b;  // last pixel
};

// Samples the surface's pixels at position i + f with the four taps kept inside [a, b].
template <int C>
inline void sample(const float* src, Surface s, std::ptrdiff_t i, float f, float* dst) {
    const KeysTaps t = keys_taps(f);
    const std::ptrdiff_t i0 = std::clamp(i - 1, s.a, s.b);
    const std::ptrdiff_t i1 = std::clamp(i, s.a, s.b);
    const std::ptrdiff_t i2 = std::clamp(i + 1, s.a, s.b);
    const std::ptrdiff_t i3 = std::clamp(i + 2, s.a, s.b);
    const float* p0 = src + i0 * C;
    const float* p1 = src + i1 * C;
    const float* p2 = src + i2 * C;
    const float* p3 = src + i3 * C;
    for (int c = 0; c < C; ++c) {
        dst[c] = t.w[0] * p0[c] + t.w[1] * p1[c] + t.w[2] * p2[c] + t.w[3] * p3[c];
    }
}

// Draws surface s: every view pixel X whose centre lies within the surface's footprint (its
// pixels' extent moved by their shifts; without limit on the picture's own edges) gets the
// surface's colour there, unless a nearer surface already holds it.
template <int C>
void draw_surface(const float* src, const float* depth, const float* shift, std::ptrdiff_t w,
                  Surface s, float* out, float* z) {
    std::ptrdiff_t x0 = 0;
    std::ptrdiff_t x1 = w;
    if (s.a > 0) {
        x0 = std::max<std::ptrdiff_t>(
            0, static_cast<std::ptrdiff_t>(std::ceil(static_cast<double>(s.a) - 0.5 + shift[s.a])));
    }
    if (s.b < w - 1) {
        x1 = std::min<std::ptrdiff_t>(
            w, static_cast<std::ptrdiff_t>(std::ceil(static_cast<double>(s.b) + 0.5 + shift[s.b])));
    }
    std::ptrdiff_t k = s.a;  // the pixel whose centre lands at or left of X
    for (std::ptrdiff_t x = x0; x < x1; ++x) {
        const float from_a = static_cast<float>(x - s.a) - shift[s.a];
        const float from_b = static_cast<float>(x - s.b) - shift[s.b];
        if (from_a <= 0.0f || from_b >= 0.0f) {
            // Beyond the centre of the surface's first or last pixel the surface ends with that
            // pixel's colour: no lobe of the filter rings outside a surface's edge (nor the
            // picture's, which so repeats its edge column).
            const std::ptrdiff_t end = from_a <= 0.0f ? s.a : s.b;
            if (depth[end] > z[x]) {
                z[x] = depth[end];
                for (int c = 0; c < C; ++c) {
                    out[x * C + c] = src[end * C + c];
                }
            }
            continue;
        }
        while (k < s.b && static_cast<float>(x - (k + 1)) >= shift[k + 1]) {
            ++k;
        }
        // Centres k and k + 1 land at k + shift[k] <= x < k + 1 + shift[k + 1]; between them
        // the position moves linearly with the picture's coordinate. Where their shifts differ
        // by a whole pixel they land on one spot (den 0): the view shows pixel k there.
        const float num = static_cast<float>(x - k) - shift[k];
        const float den = 1.0f + shift[k + 1] - shift[k];
        const float f = den > 0.0f ? std::clamp(num / den, 0.0f, std::nextafter(1.0f, 0.0f)) : 0.0f;
        const float zz = depth[k] + f * (depth[k + 1] - depth[k]);
        if (zz <= z[x]) {
            continue;
        }
        z[x] = zz;
        sample<C>(src, s, k, f, out + x * C);
    }
}

template <int C>
void warp_surfaces(const float* src, const float* depth, const float* shift, std::size_t width,
                   float* out, float* z) {
    const auto w = static_cast<std::ptrdiff_t>(width);
    std::ptrdiff_t a = 0;
    while (a < w) {
        std::ptrdiff_t b = a;
        while (b + 1 < w && std::abs(shift[b + 1] - shift[b]) <= kSurfaceBreak) {
            ++b;
        }
        draw_surface<C>(src, depth, shift, w, Surface{a, b}, out, z);
        a = b + 1;
    }
}

}  // namespace

void warp_row(const float* src, const float* depth, std::size_t width, int channels,
              float coefficient, float focus, float* shift, float* out, float* z) {
    for (std::size_t x = 0; x < width; ++x) {
        shift[x] = coefficient * (depth[x] - focus);
        z[x] = kNoSurface;
    }
    switch (channels) {
        case 1:
            warp_surfaces<1>(src, depth, shift, width, out, z);
            break;
        case 2:
            warp_surfaces<2>(src, depth, shift, width, out, z);
            break;
        case 3:
            warp_surfaces<3>(src, depth, shift, width, out, z);
            break;
        default:
            warp_surfaces<4>(src, depth, shift, width, out, z);
            break;
    }
}

}  // namespace trelmo
