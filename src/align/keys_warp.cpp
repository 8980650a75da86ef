// The 2-D Keys cubic warp, for 8- and 16-bit samples of one to four channels.
#include "align/keys_warp.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "align/linear_light.h"
#include "base/parallel.h"

namespace trelmo::align {

namespace {

// Weights of samples i - 1 ... i + 2 for a point a fraction f past sample i: K(1 + f), K(f),
// K(1 - f), K(2 - f) of the Keys cubic with a = -0.5.
inline void keys_weights(float f, float* w) {
    const float f2 = f * f;
    const float f3 = f2 * f;
    w[0] = -0.5f * f3 + f2 - 0.5f * f;
    w[1] = 1.5f * f3 - 2.5f * f2 + 1.0f;
    w[2] = -1.5f * f3 + 2.0f * f2 + 0.5f * f;
    w[3] = 0.5f * f3 - 0.5f * f2;
}

// One output row's taps: per pixel four sample offsets in a row (columns times channels),
// four row indices and the weights of both.
struct RowTable {
    std::vector<std::uint32_t> col;
    std::vector<std::uint32_t> row;
    std::vector<float> wx;
    std::vector<float> wy;
    explicit RowTable(std::size_t width)
        : col(4 * width), row(4 * width), wx(4 * width), wy(4 * width) {}
};

void fill_taps(double s, std::size_t n, std::size_t stride, std::uint32_t* index, float* w) {
    s = std::clamp(s, 0.0, static_cast<double>(n - 1));
    const long i = static_cast<long>(s);  // s is not negative: the cast is the floor
    keys_weights(static_cast<float>(s - static_cast<double>(i)), w);
    const long last = static_cast<long>(n) - 1;
    const auto st = static_cast<long>(stride);
    if (i >= 1 && i + 2 <= last) {
        for (int k = 0; k < 4; ++k) {
            index[k] = static_cast<std::uint32_t>((i - 1 + k) * st);
        }
        return;
    }
    for (int k = 0; k < 4; ++k) {
        index[k] = static_cast<std::uint32_t>(std::clamp(i - 1 + k, 0L, last) * st);
    }
}

void fill_table(RowTable& t, const std::array<double, 6>& m, const Rect& out, std::size_t y,
                std::size_t width, std::size_t height, std::size_t channels) {
    const double yy = static_cast<double>(out.y + y);
    const double x0 = static_cast<double>(out.x);
    const double sx0 = m[0] * x0 + m[1] * yy + m[2];
    const double sy0 = m[3] * x0 + m[4] * yy + m[5];
    for (std::size_t x = 0; x < out.width; ++x) {
        const double dx = static_cast<double>(x);
        fill_taps(sx0 + m[0] * dx, width, channels, &t.col[4 * x], &t.wx[4 * x]);
        fill_taps(sy0 + m[3] * dx, height, 1, &t.row[4 * x], &t.wy[4 * x]);
    }
}

// The code each code becomes under a gain in linear light, per channel.
template <typename T>
std::vector<T> gain_table(double gain, std::uint32_t max) {
    std::vector<T> table(max + 1);
    for (std::uint32_t v = 0; v <= max; ++v) {
        const double lin = srgb_to_linear(static_cast<double>(v) / max) * gain;
        table[v] = static_cast<T>(std::lround(linear_to_srgb(std::min(1.0, lin)) * max));
    }
    return table;
}

// The warp of rows for samples of type T with C channels (C fixed, so that the loops over
// the channels unroll).
template <typename T, std::size_t C>
void warp_rows(const Image& src, Image& dst, const std::array<double, 6>& m, const Rect& out,
               const std::vector<std::vector<T>>& tables) {
    const float max = static_cast<float>(src.format().max_value());
    const std::size_t gained = tables.size();
    parallel_rows(out.height, 16, [&](std::size_t first, std::size_t end) {
        RowTable t(out.width);
        std::vector<const T*> rows(src.height());
        for (std::size_t y = 0; y < src.height(); ++y) {
            rows[y] = reinterpret_cast<const T*>(src.row(y));
        }
        for (std::size_t y = first; y < end; ++y) {
            fill_table(t, m, out, y, src.width(), src.height(), C);
            T* o = reinterpret_cast<T*>(dst.row(y));
            for (std::size_t x = 0; x < out.width; ++x) {
                const std::uint32_t* col = &t.col[4 * x];
                const std::uint32_t* row = &t.row[4 * x];
                const float* wx = &t.wx[4 * x];
                const float* wy = &t.wy[4 * x];
                float acc[C] = {};
                for (int j = 0; j < 4; ++j) {
                    const T* r = rows[row[j]];
                    const T* p0 = r + col[0];
                    const T* p1 = r + col[1];
                    const T* p2 = r + col[2];
                    const T* p3 = r + col[3];
                    for (std::size_t c = 0; c < C; ++c) {
                        const float h =
                            wx[0] * p0[c] + wx[1] * p1[c] + wx[2] * p2[c] + wx[3] * p3[c];
                        acc[c] += wy[j] * h;
                    }
                }
                for (std::size_t c = 0; c < C; ++c) {
                    const T v = static_cast<T>(std::clamp(acc[c] + 0.5f, 0.0f, max));
                    o[x * C + c] = c < gained ? tables[c][v] : v;
                }
            }
        }
    });
}

template <typename T>
void warp_typed(const Image& src, Image& dst, const std::array<double, 6>& m, const Rect& out,
                const std::array<double, 4>& gains) {
    std::vector<std::vector<T>> tables;
    const PixelFormat f = src.format();
    bool any = false;
    for (int c = 0; c < f.colour_channels(); ++c) {
        any = any || gains[static_cast<std::size_t>(c)] != 1.0;
    }
    if (any && !f.is_cmyk()) {
        for (int c = 0; c < f.colour_channels(); ++c) {
            tables.push_back(gain_table<T>(gains[static_cast<std::size_t>(c)], f.max_value()));
        }
    }
    switch (f.channels()) {
        case 1:
            warp_rows<T, 1>(src, dst, m, out, tables);
            break;
        case 2:
            warp_rows<T, 2>(src, dst, m, out, tables);
            break;
        case 3:
            warp_rows<T, 3>(src, dst, m, out, tables);
            break;
        default:
            warp_rows<T, 4>(src, dst, m, out, tables);
            break;
    }
}

}  // namespace

Image warp_frame(const Image& source, const std::array<double, 6>& to_frame, const Rect& output,
                 const std::array<double, 4>& gains) {
    Image out(output.width, output.height, source.format());
    // The identity without gains (the reference frame) takes each sample with the weight 1 of
    // its own tap: the output is the crop of the source, copied.
    const bool identity =
        to_frame == std::array<double, 6>{1, 0, 0, 0, 1, 0} &&
        std::all_of(gains.begin(), gains.end(), [](double g) { return g == 1.0; }) &&
        output.x + output.width <= source.width() && output.y + output.height <= source.height();
    if (identity) {
        const std::size_t bpp = source.format().bytes_per_pixel();
        for (std::size_t y = 0; y < output.height; ++y) {
            std::memcpy(out.row(y), source.row(output.y + y) + output.x * bpp, out.row_bytes());
        }
        return out;
    }
    if (source.format().bits == 16) {
        warp_typed<std::uint16_t>(source, out, to_frame, output, gains);
    } else {
        warp_typed<std::uint8_t>(source, out, to_frame, output, gains);
    }
    return out;
}

}  // namespace trelmo::align
