// The bicubic passes on packed float lanes (lanes.h): four floats per vector, the baseline
// registers (SSE2 on x86-64, NEON on ARM); samples are widened to floats with SSE2
// instructions where there are SSE2 registers. Every lane computes what the reference loop
// computes for its sample: acc = 0, then acc = acc + w[k] * s[k] for k = 0, 1, ... in order,
// then clamped and rounded to the nearest integer, so the results are bit for bit those of
// the reference loops. These passes are compiled for the baseline alone (the calibration's
// kernel is the one with wider variants, in centred_resize_groups.cpp).
//
// Row pass lanes: RGB and RGBA put one pixel's channels in a vector (RGB leaves a lane idle)
// and run four output pixels side by side; LA puts two output pixels of two channels in a
// vector; L puts four output pixels in a vector. Column pass lanes: four samples of a row,
// sixteen side by side.
#include <algorithm>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "imaging/bicubic.h"
#include "imaging/lanes.h"

namespace trelmo {

// The scratch row and the group weights are read as whole vectors straight from their
// std::vector storage.
static_assert(__STDCPP_DEFAULT_NEW_ALIGNMENT__ >= 16, "vectors need 16-byte aligned storage");

namespace {

// Sixteen samples of type T from memory as four vectors of four floats: widened by
// interleaving with zeros and converted from 32-bit integers (exact for these values).
template <typename T>
inline void widen16(const T* p, f32x4 out[4]) {
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    __m128i lo;
    __m128i hi;
    if constexpr (sizeof(T) == 1) {
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        lo = _mm_unpacklo_epi8(b, zero);
        hi = _mm_unpackhi_epi8(b, zero);
    } else {
        lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        hi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 8));
    }
    out[0] = reinterpret_cast<f32x4>(_mm_cvtepi32_ps(_mm_unpacklo_epi16(lo, zero)));
    out[1] = reinterpret_cast<f32x4>(_mm_cvtepi32_ps(_mm_unpackhi_epi16(lo, zero)));
    out[2] = reinterpret_cast<f32x4>(_mm_cvtepi32_ps(_mm_unpacklo_epi16(hi, zero)));
    out[3] = reinterpret_cast<f32x4>(_mm_cvtepi32_ps(_mm_unpackhi_epi16(hi, zero)));
#else
    for (int v = 0; v < 4; ++v) {
        for (int l = 0; l < 4; ++l) {
            out[v][l] = static_cast<float>(p[4 * v + l]);
        }
    }
#endif
}

// Four samples of type T from memory as floats (the few at the end of a row).
template <typename T>
inline f32x4 load4(const T* p) {
    return f32x4{static_cast<float>(p[0]), static_cast<float>(p[1]), static_cast<float>(p[2]),
                 static_cast<float>(p[3])};
}

// ---- Row pass -------------------------------------------------------------------------

// RGB and RGBA: the scratch row holds one f32x4 per source pixel.
template <typename T, int C>
void rows_pixel_lanes(const T* src, T* dst, const ResampleWeights& w, float* scratch) {
    auto* px = reinterpret_cast<f32x4*>(scratch);
    std::size_t i = 0;
    // Four pixels from sixteen samples at a time while sixteen samples are left (RGB takes
    // twelve of them; the fourth lane of an RGB pixel holds the next sample and is never
    // stored).
    for (; i * C + 16 <= w.in_size * C; i += 4) {
        f32x4 v[4];
        widen16(src + i * C, v);
        if constexpr (C == 4) {
            px[i] = v[0];
            px[i + 1] = v[1];
            px[i + 2] = v[2];
            px[i + 3] = v[3];
        } else {
            px[i] = v[0];
            px[i + 1] = __builtin_shufflevector(v[0], v[1], 3, 4, 5, 6);
            px[i + 2] = __builtin_shufflevector(v[1], v[2], 2, 3, 4, 5);
            px[i + 3] = __builtin_shufflevector(v[2], v[3], 1, 2, 3, 4);
        }
    }
    for (; i < w.in_size; ++i) {
        const T* s = src + i * C;
        px[i] = f32x4{static_cast<float>(s[0]), static_cast<float>(s[1]), static_cast<float>(s[2]),
                      C == 4 ? static_cast<float>(s[3]) : 0.0f};
    }
    constexpr float maxv = sample_max<T>();
    const std::size_t taps = w.taps;
    const auto store = [&](std::size_t x, f32x4 acc) {
        const i32x4 r = clamp_round(acc, maxv);
        for (int c = 0; c < C; ++c) {
            dst[x * C + static_cast<std::size_t>(c)] = static_cast<T>(r[c]);
        }
    };
    std::size_t x = 0;
    // Four output pixels at a time: four independent sums keep the adder busy.
    for (; x + 4 <= w.out_size; x += 4) {
        const float* w0 = &w.weights[x * taps];
        const float* w1 = w0 + taps;
        const float* w2 = w1 + taps;
        const float* w3 = w2 + taps;
        const f32x4* p0 = px + w.first[x];
        const f32x4* p1 = px + w.first[x + 1];
        const f32x4* p2 = px + w.first[x + 2];
        const f32x4* p3 = px + w.first[x + 3];
        f32x4 a0 = splat(0.0f), a1 = a0, a2 = a0, a3 = a0;
        for (std::size_t k = 0; k < taps; ++k) {
            a0 = a0 + w0[k] * p0[k];
            a1 = a1 + w1[k] * p1[k];
            a2 = a2 + w2[k] * p2[k];
            a3 = a3 + w3[k] * p3[k];
        }
        store(x, a0);
        store(x + 1, a1);
        store(x + 2, a2);
        store(x + 3, a3);
    }
    for (; x < w.out_size; ++x) {
        const float* wx = &w.weights[x * taps];
        const f32x4* p = px + w.first[x];
        f32x4 a = splat(0.0f);
        for (std::size_t k = 0; k < taps; ++k) {
            a = a + wx[k] * p[k];
        }
        store(x, a);
    }
}

// L and LA: a vector holds G = 4 / C output pixels; the group tables give each lane its
// weight and each pixel its first tap.
template <typename T, int C>
void rows_output_lanes(const T* src, T* dst, const ResampleWeights& w, float* scratch,
                       const std::vector<float>& group_weights,
                       const std::vector<std::size_t>& group_first) {
    constexpr std::size_t G = 4 / C;
    const std::size_t samples = w.in_size * C;
    std::size_t i = 0;
    for (; i + 16 <= samples; i += 16) {
        f32x4 v[4];
        widen16(src + i, v);
        std::memcpy(scratch + i, v, sizeof v);
    }
    for (; i < samples; ++i) {
        scratch[i] = static_cast<float>(src[i]);
    }
    constexpr float maxv = sample_max<T>();
    const std::size_t taps = w.taps;
    const std::size_t groups = (w.out_size + G - 1) / G;
    for (std::size_t g = 0; g < groups; ++g) {
        const f32x4* wv = reinterpret_cast<const f32x4*>(&group_weights[g * taps * 4]);
        const std::size_t* first = &group_first[g * G];
        f32x4 a = splat(0.0f);
        if constexpr (C == 1) {
            const float* s0 = scratch + first[0];
            const float* s1 = scratch + first[1];
            const float* s2 = scratch + first[2];
            const float* s3 = scratch + first[3];
            for (std::size_t k = 0; k < taps; ++k) {
                a = a + wv[k] * f32x4{s0[k], s1[k], s2[k], s3[k]};
            }
        } else {
            const float* s0 = scratch + first[0] * 2;
            const float* s1 = scratch + first[1] * 2;
            for (std::size_t k = 0; k < taps; ++k) {
                a = a + wv[k] * f32x4{s0[2 * k], s0[2 * k + 1], s1[2 * k], s1[2 * k + 1]};
            }
        }
        const i32x4 r = clamp_round(a, maxv);
        const std::size_t x0 = g * G;
        const std::size_t lanes = std::min(G, w.out_size - x0) * C;
        for (std::size_t l = 0; l < lanes; ++l) {
            dst[x0 * C + l] = static_cast<T>(r[l]);
        }
    }
}

template <typename T>
void run_rows(const std::uint8_t* src, std::uint8_t* dst, const ResampleWeights& w, int channels,
              float* scratch, const std::vector<float>& group_weights,
              const std::vector<std::size_t>& group_first) {
    const T* s = reinterpret_cast<const T*>(src);
    T* d = reinterpret_cast<T*>(dst);
    switch (channels) {
        case 1:
            rows_output_lanes<T, 1>(s, d, w, scratch, group_weights, group_first);
            break;
        case 2:
            rows_output_lanes<T, 2>(s, d, w, scratch, group_weights, group_first);
            break;
        case 3:
            rows_pixel_lanes<T, 3>(s, d, w, scratch);
            break;
        default:
            rows_pixel_lanes<T, 4>(s, d, w, scratch);
            break;
    }
}

// ---- Column pass ----------------------------------------------------------------------

template <typename T>
void columns_lanes(const std::uint8_t* const* rows, std::uint8_t* dst, std::size_t n,
                   const float* weights, std::size_t taps) {
    constexpr float maxv = sample_max<T>();
    T* d = reinterpret_cast<T*>(dst);
    const auto store = [&](std::size_t i, f32x4 acc) {
        const i32x4 r = clamp_round(acc, maxv);
        for (int l = 0; l < 4; ++l) {
            d[i + static_cast<std::size_t>(l)] = static_cast<T>(r[l]);
        }
    };
    std::size_t i = 0;
    for (; i + 16 <= n; i += 16) {
        f32x4 a0 = splat(0.0f), a1 = a0, a2 = a0, a3 = a0;
        for (std::size_t k = 0; k < taps; ++k) {
            f32x4 v[4];
            widen16(reinterpret_cast<const T*>(rows[k]) + i, v);
            const float wk = weights[k];
            a0 = a0 + wk * v[0];
            a1 = a1 + wk * v[1];
            a2 = a2 + wk * v[2];
            a3 = a3 + wk * v[3];
        }
        store(i, a0);
        store(i + 4, a1);
        store(i + 8, a2);
        store(i + 12, a3);
    }
    for (; i + 4 <= n; i += 4) {
        f32x4 a = splat(0.0f);
        for (std::size_t k = 0; k < taps; ++k) {
            a = a + weights[k] * load4(reinterpret_cast<const T*>(rows[k]) + i);
        }
        store(i, a);
    }
    for (; i < n; ++i) {
        float a = 0.0f;
        for (std::size_t k = 0; k < taps; ++k) {
            a += weights[k] * static_cast<float>(reinterpret_cast<const T*>(rows[k])[i]);
        }
        const i32x4 r = clamp_round(splat(a), maxv);
        d[i] = static_cast<T>(r[0]);
    }
}

}  // namespace

BicubicRowPass::BicubicRowPass(const ResampleWeights& w, PixelFormat format)
    : w_(w), format_(format) {
    const auto channels = static_cast<std::size_t>(format.channels());
    if (channels >= 3) {
        scratch_.resize(w.in_size * 4);
        return;
    }
    // L and LA: the weights of each group's pixels laid out lane by lane, tap by tap. Lanes
    // past the last pixel repeat its first tap with weight 0; their results are dropped.
    group_ = 4 / channels;
    scratch_.resize(w.in_size * channels);
    const std::size_t groups = (w.out_size + group_ - 1) / group_;
    group_weights_.assign(groups * w.taps * 4, 0.0f);
    group_first_.assign(groups * group_, w.out_size != 0 ? w.first[w.out_size - 1] : 0);
    for (std::size_t x = 0; x < w.out_size; ++x) {
        const std::size_t g = x / group_;
        const std::size_t j = x % group_;
        group_first_[x] = w.first[x];
        for (std::size_t k = 0; k < w.taps; ++k) {
            for (std::size_t c = 0; c < channels; ++c) {
                group_weights_[(g * w.taps + k) * 4 + j * channels + c] = w.weights[x * w.taps + k];
            }
        }
    }
}

void BicubicRowPass::run(const std::uint8_t* src, std::uint8_t* dst) {
    if (format_.bits == 16) {
        run_rows<std::uint16_t>(src, dst, w_, format_.channels(), scratch_.data(), group_weights_,
                                group_first_);
    } else {
        run_rows<std::uint8_t>(src, dst, w_, format_.channels(), scratch_.data(), group_weights_,
                               group_first_);
    }
}

void resample_column_row(const std::uint8_t* const* rows, std::uint8_t* dst,
                         std::size_t row_samples, const float* weights, std::size_t taps,
                         PixelFormat format) {
    if (format.bits == 16) {
        columns_lanes<std::uint16_t>(rows, dst, row_samples, weights, taps);
    } else {
        columns_lanes<std::uint8_t>(rows, dst, row_samples, weights, taps);
    }
}

}  // namespace trelmo
