// In-place, banded, parallel centred calibration.
#include "seq2print/calibrate_in_place.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "base/error.h"
#include "base/parallel.h"
#include "base/units.h"

namespace trelmo {

HalfPlan plan_half(std::size_t n, double ratio) {
    HalfPlan h;
    h.n = n;
    h.p1 = 2 * n;
    h.p2 = static_cast<std::size_t>(round_to_int(static_cast<double>(h.p1) * ratio));
    h.factor = h.p1 == 0 ? 1.0 : static_cast<double>(h.p2) / static_cast<double>(h.p1);
    h.crop = static_cast<std::size_t>(round_to_int(static_cast<double>(n) * ratio));
    return h;
}

CalibrationPlan plan_calibration(std::size_t width, double interden, double printden) {
    const double ratio = printden / interden;
    CalibrationPlan p;
    p.in_width = width;
    p.left = plan_half(width / 2, ratio);
    p.right = plan_half(width - width / 2, ratio);
    p.out_width = p.left.crop + p.right.crop;
    return p;
}

namespace {

// Row kernel shared state: the weights of both halves over an extended row
// E = [n_left white pixels][the input row][n_right white pixels]. Input sample j of the padded
// left half is E[2 n_left - 1 - j] (read backwards, the half is mirrored), sample j of the
// padded right half is E[2 n_left + j].
struct RowKernel {
    CalibrationPlan plan;
    ResampleWeights left_w;
    ResampleWeights right_w;
    PixelFormat format;
    std::size_t ext_width = 0;  // pixels of E
};

template <typename T, int C>
inline void half_pixel(const T* base, std::ptrdiff_t step, const float* w, std::size_t taps, T* dst,
                       float maxv) {
    float acc[C] = {};
    for (std::size_t k = 0; k < taps; ++k) {
        const T* s = base + static_cast<std::ptrdiff_t>(k) * step * C;
        for (int c = 0; c < C; ++c) {
            acc[c] += w[k] * static_cast<float>(s[c]);
        }
    }
    for (int c = 0; c < C; ++c) {
        const float v = std::min(std::max(acc[c], 0.0f), maxv);
        dst[c] = static_cast<T>(v + 0.5f);
    }
}

// One output row from one extended input row.
template <typename T, int C>
void calibrate_row(const RowKernel& k, const T* ext, T* out) {
    const float maxv = sizeof(T) == 1 ? 255.0f : 65535.0f;
    const HalfPlan& L = k.plan.left;
    const HalfPlan& R = k.plan.right;
    const auto nl = static_cast<std::ptrdiff_t>(L.n);
    // Left half: result column x lands at L.crop - 1 - x.
    if (L.p1 == L.p2) {
        for (std::size_t x = 0; x < L.crop; ++x) {
            const T* s = ext + (2 * nl - 1 - static_cast<std::ptrdiff_t>(x)) * C;
            std::memcpy(out + (L.crop - 1 - x) * C, s, sizeof(T) * C);
        }
    } else {
        for (std::size_t x = 0; x < L.crop; ++x) {
            const T* base = ext + (2 * nl - 1 - static_cast<std::ptrdiff_t>(k.left_w.first[x])) * C;
            half_pixel<T, C>(base, -1, &k.left_w.weights[x * k.left_w.taps], k.left_w.taps,
                             out + (L.crop - 1 - x) * C, maxv);
        }
    }
    T* right_out = out + L.crop * C;
    const T* right_in = ext + 2 * nl * C;
    if (R.p1 == R.p2) {
        std::memcpy(right_out, right_in, sizeof(T) * C * R.crop);
    } else {
        for (std::size_t x = 0; x < R.crop; ++x) {
            half_pixel<T, C>(right_in + k.right_w.first[x] * C, 1,
                             &k.right_w.weights[x * k.right_w.taps], k.right_w.taps,
                             right_out + x * C, maxv);
        }
    }
}

using RowFn = void (*)(const RowKernel&, const std::uint8_t*, std::uint8_t*);

template <typename T, int C>
void row_fn(const RowKernel& k, const std::uint8_t* ext, std::uint8_t* out) {
    calibrate_row<T, C>(k, reinterpret_cast<const T*>(ext), reinterpret_cast<T*>(out));
}

RowFn pick_row_fn(PixelFormat f) {
    const bool wide = f.bits == 16;
    switch (f.channels()) {
        case 1:
            return wide ? row_fn<std::uint16_t, 1> : row_fn<std::uint8_t, 1>;
        case 2:
            return wide ? row_fn<std::uint16_t, 2> : row_fn<std::uint8_t, 2>;
        case 3:
            return wide ? row_fn<std::uint16_t, 3> : row_fn<std::uint8_t, 3>;
        default:
            return wide ? row_fn<std::uint16_t, 4> : row_fn<std::uint8_t, 4>;
    }
}

// Per-thread scratch: `rows` extended rows whose white borders are filled once.
struct Scratch {
    std::vector<std::uint8_t> bytes;
    std::size_t row_stride = 0;
};

}  // namespace

double calibrate_in_place(Image& image, double interden, double printden) {
    const PixelFormat f = image.format();
    RowKernel k;
    k.plan = plan_calibration(image.width(), interden, printden);
    k.left_w = bicubic_weights(k.plan.left.p1, k.plan.left.p2);
    k.right_w = bicubic_weights(k.plan.right.p1, k.plan.right.p2);
    k.format = f;
    k.ext_width = k.plan.left.n + image.width() + k.plan.right.n;
    const double factor = k.plan.right.factor;

    const std::size_t in_w = image.width();
    const std::size_t out_w = k.plan.out_width;
    const std::size_t height = image.height();
    const std::size_t bpp = f.bytes_per_pixel();
    const std::size_t in_row = in_w * bpp;
    const std::size_t out_row = out_w * bpp;
    if (height == 0 || in_w == 0) {
        image.reshape(out_w, height);
        if (out_w != 0 && height != 0) {
            image.fill(white(f));
        }
        return factor;
    }

    // A ratio that keeps both halves as they are leaves every pixel unchanged.
    const auto unchanged = [](const HalfPlan& h) { return h.p1 == h.p2 && h.crop == h.n; };
    if (unchanged(k.plan.left) && unchanged(k.plan.right)) {
        return factor;
    }

    const bool widens = out_w > in_w;
    if (widens) {
        image.reshape(out_w, height);  // the input rows stay at their old offsets
    }
    std::uint8_t* const base = image.data();

    const RowFn fn = pick_row_fn(f);
    const std::size_t threads = worker_count();
    // A band is a few rows; a wave is one band per thread. All input rows of a wave are copied
    // out before any output row of the wave is written.
    const std::size_t band = std::clamp<std::size_t>(
        (std::size_t{4} << 20) / std::max<std::size_t>(1, 2 * in_row), 1, 16);
    const std::size_t wave = band * threads;

    std::vector<Scratch> scratch(threads);
    const std::size_t stride = k.ext_width * bpp;
    Image white_row(k.ext_width, 1, f, white(f));
    for (Scratch& s : scratch) {
        s.row_stride = stride;
        s.bytes.resize(stride * band);
        for (std::size_t r = 0; r < band; ++r) {
            std::memcpy(s.bytes.data() + r * stride, white_row.data(), stride);
        }
    }
    const std::size_t pad = k.plan.left.n * bpp;

    const std::size_t waves = (height + wave - 1) / wave;
    for (std::size_t wi = 0; wi < waves; ++wi) {
        // Top down when narrowing, bottom up when widening.
        const std::size_t w_index = widens ? waves - 1 - wi : wi;
        const std::size_t first = w_index * wave;
        const std::size_t last = std::min(height, first + wave);
        const std::size_t bands = (last - first + band - 1) / band;
        parallel_tasks(bands, [&](std::size_t b) {
            Scratch& s = scratch[b];
            const std::size_t r0 = first + b * band;
            const std::size_t r1 = std::min(last, r0 + band);
            for (std::size_t y = r0; y < r1; ++y) {
                std::memcpy(s.bytes.data() + (y - r0) * stride + pad, base + y * in_row, in_row);
            }
        });
        parallel_tasks(bands, [&](std::size_t b) {
            Scratch& s = scratch[b];
            const std::size_t r0 = first + b * band;
            const std::size_t r1 = std::min(last, r0 + band);
            for (std::size_t y = r0; y < r1; ++y) {
                fn(k, s.bytes.data() + (y - r0) * stride, base + y * out_row);
            }
        });
    }
    if (!widens) {
        image.reshape(out_w, height);
    }
    return factor;
}

}  // namespace trelmo
