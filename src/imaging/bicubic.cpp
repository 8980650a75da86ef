// Bicubic weights and the plain reference loops that apply them; the packed kernels are in
// bicubic_lanes.cpp.
#include "imaging/bicubic.h"

#include <algorithm>
#include <cmath>

namespace trelmo {

// Works on |t|, so the kernel is symmetric. The two polynomials meet at 0 when |t| is 1, and K(0)
// = 1, K(0.5) = 0.5625, K(1.5) = -0.0625; the negative outer lobe is why results need clamping
// later.
double keys_cubic(double t) {
    const double a = std::fabs(t);
    if (a < 1.0) {
        return (1.5 * a - 2.5) * a * a + 1.0;
    }
    if (a < 2.0) {
        return ((-0.5 * a + 2.5) * a - 4.0) * a + 2.0;
    }
    return 0.0;
}

ResampleWeights bicubic_weights(std::size_t in_size, std::size_t out_size) {
    ResampleWeights w;
    w.in_size = in_size;
    w.out_size = out_size;
    // A zero size leaves taps at 0 and both tables empty; going on would divide by zero in the
    // scale or its inverse.
    if (in_size == 0 || out_size == 0) {
        return w;
    }
    const double scale = static_cast<double>(out_size) / static_cast<double>(in_size);
    // Shrinking stretches the kernel so that it covers every input sample: 4 to 2 gives scale 0.5,
    // fs 2 and support 4. Enlarging keeps fs at 1.
    const double fs = std::max(1.0, 1.0 / scale);
    const double support = 2.0 * fs;
    const auto n = static_cast<std::int64_t>(in_size);

    // First pass: the tap range of every output position.
    std::vector<std::int64_t> lo(out_size), hi(out_size);
    std::size_t max_taps = 1;
    for (std::size_t x = 0; x < out_size; ++x) {
        const double c = (static_cast<double>(x) + 0.5) / scale;
        // Floor and ceil give a range that may be too wide, and the loops below trim it with the
        // strict distance test. For 8 to 8 and x = 7, c is 7.5 and the range 5 .. 9 shrinks to 6
        // .. 8, then to 6 .. 7 at the input's edge.
        auto a = static_cast<std::int64_t>(std::floor(c - support - 0.5));
        auto b = static_cast<std::int64_t>(std::ceil(c + support - 0.5));
        while (a <= b && !(std::fabs(static_cast<double>(a) + 0.5 - c) < support)) {
            ++a;
        }
        while (b >= a && !(std::fabs(static_cast<double>(b) + 0.5 - c) < support)) {
            --b;
        }
        a = std::max<std::int64_t>(a, 0);
        b = std::min<std::int64_t>(b, n - 1);
        if (a > b) {  // cannot happen for c inside the input; fall back to the nearest sample
            a = b = std::clamp<std::int64_t>(static_cast<std::int64_t>(c), 0, n - 1);
        }
        lo[x] = a;
        hi[x] = b;
        max_taps = std::max(max_taps, static_cast<std::size_t>(b - a + 1));
    }
    max_taps = std::min(max_taps, in_size);

    // Second pass: normalised weights, padded to max_taps with zeros that stay in range.
    w.taps = max_taps;
    w.first.resize(out_size);
    w.weights.assign(out_size * max_taps, 0.0f);
    std::vector<double> tmp(max_taps);
    for (std::size_t x = 0; x < out_size; ++x) {
        const double c = (static_cast<double>(x) + 0.5) / scale;
        std::int64_t first = lo[x];
        // Near the right edge the window slides left so that its padding stays readable. With n =
        // 8, three taps and lo = 6, first becomes 5 and slot 0 is the padding. It can't go below 0
        // because max_taps is at most n.
        if (first + static_cast<std::int64_t>(max_taps) > n) {
            first = n - static_cast<std::int64_t>(max_taps);
        }
        double sum = 0.0;
        std::fill(tmp.begin(), tmp.end(), 0.0);
        for (std::int64_t i = lo[x]; i <= hi[x]; ++i) {
            const double k = keys_cubic((static_cast<double>(i) + 0.5 - c) / fs);
            tmp[static_cast<std::size_t>(i - first)] = k;
            sum += k;
        }
        // Without this, weights that are all zero would be divided by zero; the first tap takes
        // the whole weight instead.
        if (sum == 0.0) {
            tmp[static_cast<std::size_t>(lo[x] - first)] = 1.0;
            sum = 1.0;
        }
        w.first[x] = static_cast<std::size_t>(first);
        for (std::size_t k = 0; k < max_taps; ++k) {
            // Dividing in double and narrowing last keeps rounding error out of the sum.
            w.weights[x * max_taps + k] = static_cast<float>(tmp[k] / sum);
        }
    }
    return w;
}

namespace {

template <typename T>
inline T clamp_round(float v, float maxv) {
    // Clamping comes first because the cast truncates: in range, adding 0.5 rounds halves up, and
    // 255 + 0.5 still gives 255.
    v = std::min(std::max(v, 0.0f), maxv);
    return static_cast<T>(v + 0.5f);
}

template <typename T, int C>
void resample_row_t(const T* src, T* dst, const ResampleWeights& w) {
    const float maxv = sizeof(T) == 1 ? 255.0f : 65535.0f;
    const std::size_t taps = w.taps;
    for (std::size_t x = 0; x < w.out_size; ++x) {
        const float* wx = &w.weights[x * taps];
        // The first tap counts pixels, so it is scaled by the channel count.
        const T* s = src + w.first[x] * C;
        float acc[C] = {};
        for (std::size_t k = 0; k < taps; ++k) {
            for (int c = 0; c < C; ++c) {
                // Float addition depends on order, so taps must be added from k = 0 upwards to
                // match the packed kernels bit for bit.
                acc[c] += wx[k] * static_cast<float>(s[k * C + c]);
            }
        }
        for (int c = 0; c < C; ++c) {
            dst[x * C + c] = clamp_round<T>(acc[c], maxv);
        }
    }
}

template <typename T>
void resample_row_dispatch(const std::uint8_t* src, std::uint8_t* dst, const ResampleWeights& w,
                           int channels) {
    const T* s = reinterpret_cast<const T*>(src);
    T* d = reinterpret_cast<T*>(dst);
    // Turns the channel count into a template constant; anything but 1, 2 or 3 runs as four
    // channels.
    switch (channels) {
        case 1:
            resample_row_t<T, 1>(s, d, w);
            break;
        case 2:
            resample_row_t<T, 2>(s, d, w);
            break;
        case 3:
            resample_row_t<T, 3>(s, d, w);
            break;
        default:
            resample_row_t<T, 4>(s, d, w);
            break;
    }
}

// Channels need no handling here, since each sample mixes only with those at the same index in the
// other rows; n therefore counts samples, not pixels. Weights 0.25 and 0.75 on 100 and 200 give
// 175.
template <typename T>
void column_row_t(const std::uint8_t* const* rows, std::uint8_t* dst, std::size_t n,
                  const float* weights, std::size_t taps) {
    const float maxv = sizeof(T) == 1 ? 255.0f : 65535.0f;
    T* d = reinterpret_cast<T*>(dst);
    for (std::size_t i = 0; i < n; ++i) {
        float acc = 0.0f;
        for (std::size_t k = 0; k < taps; ++k) {
            acc += weights[k] * static_cast<float>(reinterpret_cast<const T*>(rows[k])[i]);
        }
        d[i] = clamp_round<T>(acc, maxv);
    }
}

}  // namespace

void resample_row_reference(const std::uint8_t* src, std::uint8_t* dst, const ResampleWeights& w,
                            PixelFormat format) {
    // Any depth other than 16 is read as one byte per sample.
    if (format.bits == 16) {
        resample_row_dispatch<std::uint16_t>(src, dst, w, format.channels());
    } else {
        resample_row_dispatch<std::uint8_t>(src, dst, w, format.channels());
    }
}

void resample_column_row_reference(const std::uint8_t* const* rows, std::uint8_t* dst,
                                   std::size_t row_samples, const float* weights, std::size_t taps,
                                   PixelFormat format) {
    if (format.bits == 16) {
        column_row_t<std::uint16_t>(rows, dst, row_samples, weights, taps);
    } else {
        column_row_t<std::uint8_t>(rows, dst, row_samples, weights, taps);
    }
}

}  // namespace trelmo
