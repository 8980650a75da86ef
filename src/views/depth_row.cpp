// Depth samples from map rows, and the widening of depth edges.
#include "views/depth_row.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "imaging/image_ops.h"

namespace trelmo {

bool depth_map_is_colour(PixelFormat format) {
    return format.color == ColorType::RGB || format.color == ColorType::RGBA ||
           format.color == ColorType::CMYK;
}

DepthSamples::DepthSamples(PixelFormat format, std::size_t width, bool invert)
    : format_(format), grey_{ColorType::L, format.bits}, width_(width), invert_(invert) {
    // The scratch row is needed for every format but plain grey, so grey with alpha takes one too.
    // It keeps the map's bit depth, and no precision is lost to an 8-bit step.
    if (format_.color != ColorType::L) {
        scratch_.resize(width_ * grey_.bytes_per_pixel());
    }
}

void DepthSamples::convert(const std::uint8_t* row, float* depth) {
    const std::uint8_t* grey = row;
    std::size_t step = static_cast<std::size_t>(format_.channels());
    if (format_.color != ColorType::L) {
        convert_row(row, format_, scratch_.data(), grey_, width_);
        grey = scratch_.data();
        step = 1;
    }
    // The grey row has the same bits as the map, so one maximum fits both paths. An 8-bit sample
    // of 51 becomes 51 / 255 = 0.2.
    const float scale = 1.0f / static_cast<float>(format_.max_value());
    if (format_.bits == 16) {
        const auto* s = reinterpret_cast<const std::uint16_t*>(grey);
        for (std::size_t x = 0; x < width_; ++x) {
            depth[x] = static_cast<float>(s[x * step]) * scale;
        }
    } else {
        for (std::size_t x = 0; x < width_; ++x) {
            depth[x] = static_cast<float>(grey[x * step]) * scale;
        }
    }
    if (invert_) {
        for (std::size_t x = 0; x < width_; ++x) {
            depth[x] = 1.0f - depth[x];
        }
    }
}

// `out` must not overlap the input rows: a widened depth read back as a neighbour would carry the
// edge on along the row. Differences are measured from the pixel's own depth, not from the running
// maximum, so the order of the neighbours does not matter. With a jump of 0.1 and an own depth of
// 0.2, a neighbour at 0.25 is ignored and one at 0.9 makes the result 0.9.
void widen_near_edges(const float* above, const float* row, const float* below, std::size_t width,
                      float jump, float* out) {
    const float* rows[3] = {above, row, below};
    for (std::size_t x = 0; x < width; ++x) {
        const float own = row[x];
        float d = own;
        const std::size_t lo = x > 0 ? x - 1 : x;
        const std::size_t hi = x + 1 < width ? x + 1 : x;
        for (const float* r : rows) {
            for (std::size_t n = lo; n <= hi; ++n) {
                if (r[n] - own > jump) {
                    d = std::max(d, r[n]);
                }
            }
        }
        out[x] = d;
    }
}

namespace {

// How far pixel p's colour lies from the far colour f towards the near colour n (0 at f, 1 at
// n), or 0 where the two do not differ.
float towards_near(const float* p, const float* n, const float* f, std::ptrdiff_t channels) {
    float along = 0.0f;
    float span = 0.0f;
    for (std::ptrdiff_t c = 0; c < channels; ++c) {
        const float e = n[c] - f[c];
        along += (p[c] - f[c]) * e;
        span += e * e;
    }
    return span > 0.0f ? along / span : 0.0f;
}

// Whether pixel x of the row is more the near neighbour's (at x + dx on row 1 + dy) than the far
// side's (at x - dx on row 1 - dy): its colour past the middle between the two sides' colours
// by more than the far side's own texture moves a colour along that line. Each side's colour
// is the mean of two pixels where its surface reaches that far (along the row for vertical
// neighbours), so that one pixel's texture does not decide.
bool mostly_near(const EdgeRows& rows, std::ptrdiff_t x, std::ptrdiff_t dx, int dy,
                 std::ptrdiff_t w, std::ptrdiff_t ch, float jump) {
    const std::ptrdiff_t nx = x + dx;
    const std::ptrdiff_t fx = x - dx;
    const std::ptrdiff_t step = dx != 0 ? dx : 1;
    const std::ptrdiff_t n2 = nx + step;
    const std::ptrdiff_t f2 = fx - step;
    const float* near_depths = rows.depths[1 + dy];
    const float* far_depths = rows.depths[1 - dy];
    const float* n = rows.colours[1 + dy];
    const float* f = rows.colours[1 - dy];
    const bool near_pair = n2 >= 0 && n2 < w && std::abs(near_depths[n2] - near_depths[nx]) <= jump;
    const bool far_pair = f2 >= 0 && f2 < w && std::abs(far_depths[f2] - far_depths[fx]) <= jump;
    float near_colour[4];
    float far_colour[4];
    for (std::ptrdiff_t c = 0; c < ch; ++c) {
        near_colour[c] = near_pair ? 0.5f * (n[nx * ch + c] + n[n2 * ch + c]) : n[nx * ch + c];
        far_colour[c] = far_pair ? 0.5f * (f[fx * ch + c] + f[f2 * ch + c]) : f[fx * ch + c];
    }
    const float share = towards_near(rows.colours[1] + x * ch, near_colour, far_colour, ch);
    float texture = 0.0f;
    if (far_pair) {
        texture = 0.5f * std::abs(towards_near(f + f2 * ch, near_colour, far_colour, ch) -
                                  towards_near(f + fx * ch, near_colour, far_colour, ch));
    }
    return share >= 0.5f + texture;
}

}  // namespace

void widen_mixed_edges(const EdgeRows& rows, std::size_t width, int channels, float jump,
                       float* out) {
    const auto w = static_cast<std::ptrdiff_t>(width);
    const auto ch = static_cast<std::ptrdiff_t>(channels);
    const float* own_row = rows.depths[1];
    // The rows above and below hold pixels beyond only where they are not the row itself.
    const bool rows_beyond = rows.depths[0] != rows.depths[1] && rows.depths[2] != rows.depths[1];
    for (std::ptrdiff_t x = 0; x < w; ++x) {
        const float own = own_row[x];
        float d = own;
        for (int dy = -1; dy <= 1; ++dy) {
            if (dy != 0 && !rows_beyond) {
                continue;
            }
            for (std::ptrdiff_t dx = -1; dx <= 1; ++dx) {
                const std::ptrdiff_t nx = x + dx;
                const std::ptrdiff_t fx = x - dx;
                if ((dy == 0 && dx == 0) || nx < 0 || nx >= w || fx < 0 || fx >= w) {
                    continue;
                }
                const float near = rows.depths[1 + dy][nx];
                if (near - own <= jump || near <= d ||
                    std::abs(rows.depths[1 - dy][fx] - own) > jump) {
                    continue;
                }
                if (mostly_near(rows, x, dx, dy, w, ch, jump)) {
                    d = near;
                }
            }
        }
        out[x] = d;
    }
}

float edge_jump(double parallax) {
    // Written as a negation so that a NaN parallax takes this branch along with zero. No
    // difference exceeds infinity, so nothing is widened then. Otherwise the sign is irrelevant: a
    // parallax of 20 or -20 gives 2 / 20 = 0.1.
    if (!(std::abs(parallax) > 0.0)) {
        return std::numeric_limits<float>::infinity();
    }
    return static_cast<float>(2.0 / std::abs(parallax));
}

}  // namespace trelmo
