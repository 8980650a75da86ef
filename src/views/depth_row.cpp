// Depth samples from map rows, and the widening of depth edges.
#include "views/depth_row.h"

#include <algorithm>
#include <cmath>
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
