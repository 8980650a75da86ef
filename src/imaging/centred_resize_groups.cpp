// The centred row resize of several rows at once, for pixels of three or four channels.
//
// Every row uses the same weights, so a group of four rows is resized side by side: the rows
// are converted to floats interleaved pixel by pixel (four pixels of four lanes each, the
// fourth lane of a three-channel pixel unused), and each output position loads its weights
// and its first tap once for all four rows. One output position of the group is 16 floats:
// one AVX-512 register, two AVX2 or four SSE2 registers. Each lane gets the same products
// added in the same order as the one-lane reference, so the results are bit for bit those of
// run().
//
// The vector code is compiled three times: for the baseline instruction set and, on x86-64,
// for AVX2 and AVX-512 (target attributes); the constructor picks one at run time
// (has_vectors). Only the register width differs (no fused multiply-add: contraction is off
// for the whole program).
#include <algorithm>
#include <cstring>
#include <type_traits>
#include <vector>

#include "imaging/centred_resize.h"
#include "imaging/lanes.h"

namespace trelmo {

namespace {

// The touched pixels of a half: extended-row pixels [lo, hi).
struct Span {
    std::size_t lo = 0;
    std::size_t hi = 0;
};

}  // namespace

// R rows side by side, P of them in each register (R / P registers per output position).
template <typename T, int C, int R, int P>
struct CentredGroupKernel {
    static_assert(R % P == 0, "whole registers");
    static constexpr int A = R / P;
    // P pixels of four lanes in one register: SSE2 or NEON (P = 1), AVX2 (2), AVX-512 (4).
    using V = typename Lanes<4 * P>::F;
    // The results as samples: values are clamped before, so the narrowing is exact.
    using VT =
        std::conditional_t<sizeof(T) == 1, typename Lanes<4 * P>::U8, typename Lanes<4 * P>::U16>;
    static constexpr float maxv = sample_max<T>();
    static constexpr std::size_t lanes = 4 * R;

    // Pixels [s.lo, s.hi) of the R rows at ext[0 .. R-1], interleaved into f.
    static inline __attribute__((always_inline)) void convert(const T* const* ext, Span s,
                                                              float* f) {
        for (std::size_t i = s.lo; i < s.hi; ++i) {
            float* d = f + (i - s.lo) * lanes;
            for (int r = 0; r < R; ++r) {
                const T* p = ext[r] + i * C;
                for (int c = 0; c < 4; ++c) {
                    d[r * 4 + c] = c < C ? static_cast<float>(p[c]) : 0.0f;
                }
            }
        }
    }

    // Output position p of one half (its output x): A vectors for the R rows, each row's
    // result stored as C samples, or as four when WIDE (the fourth lands on the next
    // position, which is stored after this one).
    template <std::size_t TAPS, bool WIDE>
    static inline __attribute__((always_inline)) void position(const ResampleWeights& w,
                                                               const float* f,
                                                               std::ptrdiff_t origin,
                                                               std::ptrdiff_t dir, std::size_t p,
                                                               std::size_t x, T* const* out) {
        const std::size_t taps = TAPS != 0 ? TAPS : w.taps;
        const float* s = f + origin + static_cast<std::ptrdiff_t>(w.first[x]) * dir;
        const float* wx = &w.weights[x * w.taps];
        const V zero = {};
        V acc[A];
        for (int a = 0; a < A; ++a) {
            acc[a] = zero;
        }
        for (std::size_t k = 0; k < taps; ++k, s += dir) {
            const float wk = wx[k];
            for (int a = 0; a < A; ++a) {
                V sv;
                std::memcpy(&sv, s + a * 4 * P, sizeof sv);
                acc[a] += sv * wk;
            }
        }
        for (int a = 0; a < A; ++a) {
            typename Lanes<4 * P>::I rounded;
            clamp_round<4 * P>(acc[a], maxv, rounded);
            const VT q = __builtin_convertvector(rounded, VT);
            for (int r = 0; r < P; ++r) {
                std::memcpy(out[a * P + r] + p * C,
                            reinterpret_cast<const unsigned char*>(&q) + r * 4 * sizeof(T),
                            (WIDE ? 4 : C) * sizeof(T));
            }
        }
    }

    // Output positions 0 .. crop - 1 of one half. `origin` is the float index of the half's
    // sample 0 in f; `dir` is +lanes when the half reads forwards, -lanes when backwards
    // (mirrored: position p is output crop - 1 - p).
    template <std::size_t TAPS>
    static inline __attribute__((always_inline)) void half(const ResampleWeights& w, const float* f,
                                                           std::ptrdiff_t origin,
                                                           std::ptrdiff_t dir, std::size_t crop,
                                                           bool backward, T* const* out) {
        const auto x_of = [&](std::size_t p) { return backward ? crop - 1 - p : p; };
        for (std::size_t p = 0; p + 1 < crop; ++p) {
            position<TAPS, C == 3>(w, f, origin, dir, p, x_of(p), out);
        }
        position<TAPS, false>(w, f, origin, dir, crop - 1, x_of(crop - 1), out);
    }

    static inline __attribute__((always_inline)) void half_any(const ResampleWeights& w,
                                                               const float* f,
                                                               std::ptrdiff_t origin,
                                                               std::ptrdiff_t dir, std::size_t crop,
                                                               bool backward, T* const* out) {
        switch (w.taps) {
            case 4:
                return half<4>(w, f, origin, dir, crop, backward, out);
            case 5:
                return half<5>(w, f, origin, dir, crop, backward, out);
            case 6:
                return half<6>(w, f, origin, dir, crop, backward, out);
            case 7:
                return half<7>(w, f, origin, dir, crop, backward, out);
            case 8:
                return half<8>(w, f, origin, dir, crop, backward, out);
            default:
                return half<0>(w, f, origin, dir, crop, backward, out);
        }
    }

    // R rows: ext[r] is extended row r, out[r] its output row.
    static inline __attribute__((always_inline)) void group(const CentredRowResize& k,
                                                            const T* const* ext, T* const* out,
                                                            float* f) {
        const CentredHalf& L = k.left_;
        const CentredHalf& Rt = k.right_;
        const std::size_t nl = L.n;
        // Left half: its sample j is the extended row's pixel 2 nl - 1 - j, its output
        // position p is output x = crop - 1 - p.
        if (2 * L.n == L.out) {
            for (int r = 0; r < R; ++r) {
                const T* src = ext[r] + (2 * nl - 1) * C;
                for (std::size_t x = 0; x < L.crop; ++x) {
                    std::memcpy(out[r] + (L.crop - 1 - x) * C, src - x * C, sizeof(T) * C);
                }
            }
        } else if (L.crop > 0) {
            const Span s{k.left_span_lo_, k.left_span_hi_};
            convert(ext, s, f);
            const auto origin = static_cast<std::ptrdiff_t>((2 * nl - 1 - s.lo) * lanes);
            half_any(k.left_w_, f, origin, -static_cast<std::ptrdiff_t>(lanes), L.crop, true, out);
        }
        // Right half: its sample j is the extended row's pixel 2 nl + j.
        T* right_out[R];
        for (int r = 0; r < R; ++r) {
            right_out[r] = out[r] + L.crop * C;
        }
        if (2 * Rt.n == Rt.out) {
            for (int r = 0; r < R; ++r) {
                std::memcpy(right_out[r], ext[r] + 2 * nl * C, sizeof(T) * C * Rt.crop);
            }
        } else if (Rt.crop > 0) {
            const Span s{k.right_span_lo_, k.right_span_hi_};
            convert(ext, s, f);
            const auto origin = static_cast<std::ptrdiff_t>((2 * nl - s.lo) * lanes);
            half_any(k.right_w_, f, origin, static_cast<std::ptrdiff_t>(lanes), Rt.crop, false,
                     right_out);
        }
    }

    static inline __attribute__((always_inline)) void rows(const CentredRowResize& k,
                                                           const std::uint8_t* ext,
                                                           std::size_t ext_stride,
                                                           std::size_t groups, std::uint8_t* out,
                                                           std::size_t out_stride) {
        thread_local std::vector<float> buffer;
        const std::size_t need =
            std::max(k.left_span_hi_ - k.left_span_lo_, k.right_span_hi_ - k.right_span_lo_) *
            lanes;
        if (buffer.size() < need) {
            buffer.resize(need);
        }
        for (std::size_t g = 0; g < groups; ++g) {
            const T* e[R];
            T* o[R];
            for (int r = 0; r < R; ++r) {
                const std::size_t y = g * R + static_cast<std::size_t>(r);
                e[r] = reinterpret_cast<const T*>(ext + y * ext_stride);
                o[r] = reinterpret_cast<T*>(out + y * out_stride);
            }
            group(k, e, o, buffer.data());
        }
    }

    static void rows_baseline(const CentredRowResize& k, const std::uint8_t* ext,
                              std::size_t ext_stride, std::size_t groups, std::uint8_t* out,
                              std::size_t out_stride) {
        rows(k, ext, ext_stride, groups, out, out_stride);
    }
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
    __attribute__((target("avx2"))) static void rows_avx2(const CentredRowResize& k,
                                                          const std::uint8_t* ext,
                                                          std::size_t ext_stride,
                                                          std::size_t groups, std::uint8_t* out,
                                                          std::size_t out_stride) {
        rows(k, ext, ext_stride, groups, out, out_stride);
    }
    __attribute__((target("avx512f,avx512bw,avx512vl"))) static void rows_avx512(
        const CentredRowResize& k, const std::uint8_t* ext, std::size_t ext_stride,
        std::size_t groups, std::uint8_t* out, std::size_t out_stride) {
        rows(k, ext, ext_stride, groups, out, out_stride);
    }
#endif
};

// The kernel of a pixel type for `width` (which the processor has).
template <typename T, int C>
CentredRowResize::GroupFn choose_for(VectorWidth width) {
    constexpr int R = CentredRowResize::kGroupRows;
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
    if (width == VectorWidth::avx512) {
        return &CentredGroupKernel<T, C, R, 4>::rows_avx512;
    }
    if (width == VectorWidth::avx2) {
        return &CentredGroupKernel<T, C, R, 2>::rows_avx2;
    }
#else
    (void)width;
#endif
    return &CentredGroupKernel<T, C, R, 1>::rows_baseline;
}

void CentredRowResize::choose_group_kernel() {
    const int channels = format_.channels();
    group_fn_ = nullptr;
    if (channels < 3) {
        return;
    }
    // The touched pixels of each resampled half, so that a group converts only those.
    const auto span_of = [](const ResampleWeights& w, std::size_t crop, std::size_t origin,
                            bool backward, std::size_t& lo, std::size_t& hi) {
        lo = hi = 0;
        if (crop == 0 || w.taps == 0) {
            return;
        }
        std::size_t jmin = w.first[0], jmax = 0;
        for (std::size_t x = 0; x < crop; ++x) {
            jmin = std::min(jmin, w.first[x]);
            jmax = std::max(jmax, w.first[x] + w.taps - 1);
        }
        if (backward) {
            lo = origin - jmax;
            hi = origin - jmin + 1;
        } else {
            lo = origin + jmin;
            hi = origin + jmax + 1;
        }
    };
    const std::size_t nl = left_.n;
    if (2 * left_.n != left_.out) {
        span_of(left_w_, left_.crop, 2 * nl - 1, true, left_span_lo_, left_span_hi_);
    }
    if (2 * right_.n != right_.out) {
        span_of(right_w_, right_.crop, 2 * nl, false, right_span_lo_, right_span_hi_);
    }
    const bool wide = format_.bits == 16;
    if (channels == 3) {
        group_fn_ =
            wide ? choose_for<std::uint16_t, 3>(vectors_) : choose_for<std::uint8_t, 3>(vectors_);
    } else {
        group_fn_ =
            wide ? choose_for<std::uint16_t, 4>(vectors_) : choose_for<std::uint8_t, 4>(vectors_);
    }
}

void CentredRowResize::run_rows(const std::uint8_t* extended_rows, std::size_t ext_stride,
                                std::size_t count, std::uint8_t* out,
                                std::size_t out_stride) const {
    std::size_t y = 0;
    if (group_fn_ != nullptr && count >= kGroupRows) {
        const std::size_t groups = count / kGroupRows;
        group_fn_(*this, extended_rows, ext_stride, groups, out, out_stride);
        y = groups * kGroupRows;
    }
    for (; y < count; ++y) {
        run(extended_rows + y * ext_stride, out + y * out_stride);
    }
}

}  // namespace trelmo
