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

// One row's view of a pixel beside a depth edge: the row holding the pixel, and those holding
// its near neighbour and its far side (the same row for a neighbour along the row).
struct EdgeSides {
    const float* own;
    const float* near;
    const float* near_depths;
    const float* far;
    const float* far_depths;
};

// How far pixel x's colour lies from the far side's colour (from x - dx - skip on, `skip`
// pixels further along the row) towards its near neighbour's (at x + dx), into `share`, and
// how far the far side's own texture moves a colour along that line, into `texture`. Each
// side's colour is the mean of two pixels where its surface reaches that far (along the row for
// vertical neighbours), so that one pixel's texture does not decide. False where the far side
// does not reach that far on the pixel's own surface.
bool near_share(const EdgeSides& e, std::ptrdiff_t x, std::ptrdiff_t dx, std::ptrdiff_t skip,
                std::ptrdiff_t w, std::ptrdiff_t ch, float jump, float& share, float& texture) {
    const std::ptrdiff_t step = dx != 0 ? dx : 1;
    const std::ptrdiff_t nx = x + dx;
    const std::ptrdiff_t fx = x - dx - skip * step;
    const std::ptrdiff_t n2 = nx + step;
    const std::ptrdiff_t f2 = fx - step;
    if (fx < 0 || fx >= w || std::abs(e.far_depths[fx] - e.far_depths[x - dx]) > jump) {
        return false;
    }
    const bool near_pair =
        n2 >= 0 && n2 < w && std::abs(e.near_depths[n2] - e.near_depths[nx]) <= jump;
    const bool far_pair =
        f2 >= 0 && f2 < w && std::abs(e.far_depths[f2] - e.far_depths[fx]) <= jump;
    float near_colour[4];
    float far_colour[4];
    const float* n = e.near;
    const float* f = e.far;
    for (std::ptrdiff_t c = 0; c < ch; ++c) {
        near_colour[c] = near_pair ? 0.5f * (n[nx * ch + c] + n[n2 * ch + c]) : n[nx * ch + c];
        far_colour[c] = far_pair ? 0.5f * (f[fx * ch + c] + f[f2 * ch + c]) : f[fx * ch + c];
    }
    share = towards_near(e.own + x * ch, near_colour, far_colour, ch);
    texture = 0.0f;
    if (far_pair) {
        texture = 0.5f * std::abs(towards_near(f + f2 * ch, near_colour, far_colour, ch) -
                                  towards_near(f + fx * ch, near_colour, far_colour, ch));
    }
    return true;
}

// Whether pixel x of the row is more the near neighbour's (at x + dx on row 1 + dy) than the far
// side's: its colour past the middle between the two sides' colours. The pixels beside it along
// the edge (above and below for a neighbour along the row, left and right otherwise) measure
// the same edge where they hold it too (the pixel's surface in their place, the near surface
// and the far side in the same places beside them), and the mean of their shares decides: a
// silhouette's coverage changes slowly along it, the texture's share does not, so the mean of
// three leaves little of the texture in it. Measured alone, the pixel's share must lie past the
// middle by more than the far side's own texture moves a colour along the line.
bool mostly_near(const EdgeRows& rows, std::ptrdiff_t x, std::ptrdiff_t dx, int dy,
                 std::ptrdiff_t skip, std::ptrdiff_t w, std::ptrdiff_t ch, float jump,
                 bool rows_beyond) {
    const float own = rows.depths[1][x];
    const float near = rows.depths[1 + dy][x + dx];
    float shares = 0.0f;
    float texture = 0.0f;
    int count = 0;
    for (int k = -1; k <= 1; ++k) {
        // Along a row's neighbour the edge runs across the rows, else along the row.
        const int r = dy == 0 ? 1 + k : 1;
        const std::ptrdiff_t q = dy == 0 ? x : x + k;
        if (k != 0) {
            if ((dy == 0 && !rows_beyond) || q - dx < 0 || q - dx >= w || q + dx < 0 ||
                q + dx >= w || std::abs(rows.depths[r][q] - own) > jump ||
                std::abs(rows.depths[r + dy][q + dx] - near) > jump ||
                std::abs(rows.depths[r - dy][q - dx] - own) > jump) {
                continue;
            }
        }
        const EdgeSides e{rows.colours[r], rows.colours[r + dy], rows.depths[r + dy],
                          rows.colours[r - dy], rows.depths[r - dy]};
        float share = 0.0f;
        float step = 0.0f;
        if (!near_share(e, q, dx, skip, w, ch, jump, share, step)) {
            if (k == 0) {
                return false;
            }
            continue;
        }
        shares += share;
        if (k == 0) {
            texture = step;
        }
        ++count;
    }
    const float margin = count == 1 ? texture : 0.0f;
    return shares >= static_cast<float>(count) * (0.5f + margin);
}

// Whether the near surface through pixel nx of `depths` is at most kThinSurface pixels wide
// along its row.
bool thin_surface(const float* depths, std::ptrdiff_t nx, std::ptrdiff_t w, float jump) {
    const float near = depths[nx];
    std::ptrdiff_t run = 1;
    for (std::ptrdiff_t q = nx + 1; q < w && run <= kThinSurface; ++q, ++run) {
        if (std::abs(depths[q] - near) > jump) {
            break;
        }
    }
    for (std::ptrdiff_t q = nx - 1; q >= 0 && run <= kThinSurface; --q, ++run) {
        if (std::abs(depths[q] - near) > jump) {
            break;
        }
    }
    return run <= kThinSurface;
}

}  // namespace

void widen_mixed_edges(const EdgeRows& rows, std::size_t width, int channels, float jump,
                       float* out, MixedEdgeRules rules) {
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
                // A thin surface widens as every edge does; elsewhere the colours decide,
                // measured against the far side beside the pixel and, for a map whose edge
                // lies a pixel inside the picture's, one pixel further out.
                if ((rules.thin_surfaces && thin_surface(rows.depths[1 + dy], nx, w, jump)) ||
                    mostly_near(rows, x, dx, dy, 0, w, ch, jump, rows_beyond) ||
                    (rules.map_edge_inside &&
                     mostly_near(rows, x, dx, dy, 1, w, ch, jump, rows_beyond))) {
                    d = near;
                }
            }
        }
        out[x] = d;
    }
}

float edge_jump(double parallax) {
    if (!(std::abs(parallax) > 0.0)) {
        return std::numeric_limits<float>::infinity();
    }
    return static_cast<float>(2.0 / std::abs(parallax));
}

}  // namespace trelmo
