// The centred row resize on packed float lanes, one row at a time, and its one-lane
// reference. The several-rows kernel is in centred_resize_groups.cpp.
#include "imaging/centred_resize.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "base/error.h"

namespace trelmo {

std::size_t centred_extended_pixels(std::size_t left_n, std::size_t width, std::size_t right_n) {
    return left_n + width + right_n + 1;
}

namespace {

// The output positions a vector holds, and the lanes each takes: a pixel of three or four
// channels fills one vector (three lanes used), two-channel pixels go two to a vector,
// one-channel pixels four.
constexpr int pixels_per_vector(int channels) {
    return channels >= 3 ? 1 : 4 / channels;
}

}  // namespace

template <typename T, int C>
struct CentredRowKernel {
    static constexpr int P = pixels_per_vector(C);
    static constexpr float maxv = sample_max<T>();

    // Four consecutive samples as floats (a pixel's channels and, for three channels, one
    // sample beyond it, which is never stored).
    static f32x4 load4(const float* s) {
        f32x4 v;
        std::memcpy(&v, s, sizeof v);
        return v;
    }

    // One output pixel with one lane per sample: the reference (and the tail of a row whose
    // outputs do not fill the last vector). S is the sample type of the row it reads.
    template <typename S>
    static void one_pixel(const S* base, std::ptrdiff_t step, const float* w, std::size_t taps,
                          T* dst) {
        float acc[C] = {};
        for (std::size_t k = 0; k < taps; ++k) {
            const S* s = base + static_cast<std::ptrdiff_t>(k) * step * C;
            for (int c = 0; c < C; ++c) {
                acc[c] += w[k] * static_cast<float>(s[c]);
            }
        }
        for (int c = 0; c < C; ++c) {
            const float v = std::min(std::max(acc[c], 0.0f), maxv);
            dst[c] = static_cast<T>(v + 0.5f);
        }
    }

    // The first input sample of output x: forwards from `src` for the right half, backwards
    // (mirrored) for the left.
    template <typename S>
    static const S* tap0(const S* src, const ResampleWeights& w, std::size_t x, bool backward) {
        const auto f = static_cast<std::ptrdiff_t>(w.first[x]) * C;
        return backward ? src - f : src + f;
    }

    static T* at(T* out, std::size_t crop, std::size_t x, bool backward) {
        return out + (backward ? crop - 1 - x : x) * C;
    }

    // Outputs 0 .. crop - 1 of one half, one lane per sample. `src` is the half's sample 0
    // in the extended row, `out` the first output pixel of the half's results.
    static void half_one_lane(const ResampleWeights& w, const T* src, T* out, std::size_t crop,
                              bool backward) {
        for (std::size_t x = 0; x < crop; ++x) {
            one_pixel(tap0(src, w, x, backward), backward ? -1 : 1, &w.weights[x * w.taps], w.taps,
                      at(out, crop, x, backward));
        }
    }

    // Pixels of three or four channels, one vector each; TAPS is the tap count when it is
    // known at compile time, 0 otherwise.
    template <std::size_t TAPS>
    static void pixels_of_one_vector(const ResampleWeights& w, const std::vector<float>& lanes,
                                     const float* src, T* out, std::size_t crop, bool backward) {
        const std::size_t taps = TAPS != 0 ? TAPS : w.taps;
        const std::ptrdiff_t step = backward ? -C : C;
        for (std::size_t x = 0; x < crop; ++x) {
            const float* s = tap0(src, w, x, backward);
            const float* wl = &lanes[x * w.taps * 4];
            f32x4 acc = {0.0f, 0.0f, 0.0f, 0.0f};
            for (std::size_t k = 0; k < taps; ++k, s += step, wl += 4) {
                acc += load4(wl) * load4(s);
            }
            const i32x4 q = clamp_round(acc, maxv);
            T* d = at(out, crop, x, backward);
            for (int c = 0; c < C; ++c) {
                d[c] = static_cast<T>(q[c]);
            }
        }
    }

    // The same in packed lanes, from the extended row converted to floats.
    static void half_packed(const ResampleWeights& w, const std::vector<float>& lanes,
                            const float* src, T* out, std::size_t crop, bool backward) {
        const std::size_t taps = w.taps;
        const std::ptrdiff_t step = backward ? -C : C;
        std::size_t x = 0;
        if constexpr (P == 1) {
            // The tap counts of ratios between 0.5 and 1.5 get loops the compiler unrolls.
            switch (taps) {
                case 4:
                    pixels_of_one_vector<4>(w, lanes, src, out, crop, backward);
                    return;
                case 5:
                    pixels_of_one_vector<5>(w, lanes, src, out, crop, backward);
                    return;
                case 6:
                    pixels_of_one_vector<6>(w, lanes, src, out, crop, backward);
                    return;
                case 7:
                    pixels_of_one_vector<7>(w, lanes, src, out, crop, backward);
                    return;
                case 8:
                    pixels_of_one_vector<8>(w, lanes, src, out, crop, backward);
                    return;
                default:
                    pixels_of_one_vector<0>(w, lanes, src, out, crop, backward);
                    return;
            }
        } else {
            for (std::size_t b = 0; (b + 1) * P <= crop; ++b, x += P) {
                const float* s[P];
                for (int p = 0; p < P; ++p) {
                    s[p] = tap0(src, w, x + static_cast<std::size_t>(p), backward);
                }
                const float* wl = &lanes[b * taps * 4];
                f32x4 acc = {0.0f, 0.0f, 0.0f, 0.0f};
                for (std::size_t k = 0; k < taps; ++k, wl += 4) {
                    f32x4 sv;
                    if constexpr (P == 2) {
                        std::memcpy(&sv, s[0], 2 * sizeof(float));
                        std::memcpy(reinterpret_cast<float*>(&sv) + 2, s[1], 2 * sizeof(float));
                    } else {
                        sv = f32x4{*s[0], *s[1], *s[2], *s[3]};
                    }
                    for (int p = 0; p < P; ++p) {
                        s[p] += step;
                    }
                    f32x4 wv;
                    std::memcpy(&wv, wl, sizeof wv);
                    acc += wv * sv;
                }
                const i32x4 q = clamp_round(acc, maxv);
                for (int p = 0; p < P; ++p) {
                    T* d = at(out, crop, x + static_cast<std::size_t>(p), backward);
                    for (int c = 0; c < C; ++c) {
                        d[c] = static_cast<T>(q[p * C + c]);
                    }
                }
            }
        }
        for (; x < crop; ++x) {
            one_pixel(tap0(src, w, x, backward), backward ? -1 : 1, &w.weights[x * taps], taps,
                      at(out, crop, x, backward));
        }
    }

    static void row(const CentredRowResize& r, const std::uint8_t* ext_bytes,
                    std::uint8_t* out_bytes, bool packed) {
        const auto* ext = reinterpret_cast<const T*>(ext_bytes);
        T* out = reinterpret_cast<T*>(out_bytes);
        const CentredHalf& L = r.left_;
        const CentredHalf& R = r.right_;
        const std::size_t nl = L.n;
        const bool copy_left = 2 * L.n == L.out;
        const bool copy_right = 2 * R.n == R.out;
        const bool resample_left = !copy_left && L.crop > 0;
        const bool resample_right = !copy_right && R.crop > 0;
        // The packed kernel reads the row as floats, converted once per row into a buffer of
        // its thread that only ever grows.
        const float* fext = nullptr;
        if (packed && (resample_left || resample_right)) {
            thread_local std::vector<float> converted;
            const std::size_t samples = r.extended_ * C;
            if (converted.size() < samples) {
                converted.resize(samples);
            }
            for (std::size_t i = 0; i < samples; ++i) {
                converted[i] = static_cast<float>(ext[i]);
            }
            fext = converted.data();
        }
        // Left half: its sample j is the extended row's pixel 2 nl - 1 - j.
        const std::size_t left0 = (2 * nl - 1) * C;
        if (copy_left) {
            for (std::size_t x = 0; x < L.crop; ++x) {
                std::memcpy(out + (L.crop - 1 - x) * C, ext + left0 - x * C, sizeof(T) * C);
            }
        } else if (resample_left) {
            if (fext != nullptr) {
                half_packed(r.left_w_, r.left_lanes_, fext + left0, out, L.crop, true);
            } else {
                half_one_lane(r.left_w_, ext + left0, out, L.crop, true);
            }
        }
        // Right half: its sample j is the extended row's pixel 2 nl + j.
        const std::size_t right0 = 2 * nl * C;
        T* right_out = out + L.crop * C;
        if (copy_right) {
            std::memcpy(right_out, ext + right0, sizeof(T) * C * R.crop);
        } else if (resample_right) {
            if (fext != nullptr) {
                half_packed(r.right_w_, r.right_lanes_, fext + right0, right_out, R.crop, false);
            } else {
                half_one_lane(r.right_w_, ext + right0, right_out, R.crop, false);
            }
        }
    }

    static void packed_row(const CentredRowResize& r, const std::uint8_t* e, std::uint8_t* o) {
        row(r, e, o, true);
    }
    static void one_lane_row(const CentredRowResize& r, const std::uint8_t* e, std::uint8_t* o) {
        row(r, e, o, false);
    }
};

namespace {

// The weights of P consecutive outputs side by side, tap by tap, for the first `outputs`
// positions (whole blocks only).
std::vector<float> lane_weights(const ResampleWeights& w, std::size_t outputs, int channels) {
    const int per = pixels_per_vector(channels);
    // A pixel of three or four channels takes its weight in every lane (the fourth lane of a
    // three-channel pixel is never stored).
    const int lanes_per_pixel = per == 1 ? 4 : channels;
    std::vector<float> lanes;
    if (w.taps == 0) {
        return lanes;
    }
    const std::size_t blocks = outputs / static_cast<std::size_t>(per);
    lanes.assign(blocks * w.taps * 4, 0.0f);
    for (std::size_t b = 0; b < blocks; ++b) {
        for (std::size_t k = 0; k < w.taps; ++k) {
            float* dst = &lanes[(b * w.taps + k) * 4];
            for (int p = 0; p < per; ++p) {
                const std::size_t x =
                    b * static_cast<std::size_t>(per) + static_cast<std::size_t>(p);
                for (int c = 0; c < lanes_per_pixel; ++c) {
                    dst[p * lanes_per_pixel + c] = w.weights[x * w.taps + k];
                }
            }
        }
    }
    return lanes;
}

}  // namespace

CentredRowResize::CentredRowResize(const CentredHalf& left, const CentredHalf& right,
                                   PixelFormat format, const Color& padding, VectorWidth vectors)
    : left_(left), right_(right), format_(format), padding_(padding) {
    if (!has_vectors(vectors)) {
        throw Error(std::string("This processor has no ") + vector_width_name(vectors) +
                    " registers.");
    }
    left_w_ = bicubic_weights(2 * left_.n, left_.out);
    right_w_ = bicubic_weights(2 * right_.n, right_.out);
    const int channels = format.channels();
    left_lanes_ = lane_weights(left_w_, std::min(left_.crop, left_w_.out_size), channels);
    right_lanes_ = lane_weights(right_w_, std::min(right_.crop, right_w_.out_size), channels);
    extended_ = centred_extended_pixels(left_.n, in_width(), right_.n);
    const bool wide = format.bits == 16;
    switch (channels) {
        case 1:
            packed_ = wide ? &CentredRowKernel<std::uint16_t, 1>::packed_row
                           : &CentredRowKernel<std::uint8_t, 1>::packed_row;
            one_lane_ = wide ? &CentredRowKernel<std::uint16_t, 1>::one_lane_row
                             : &CentredRowKernel<std::uint8_t, 1>::one_lane_row;
            break;
        case 2:
            packed_ = wide ? &CentredRowKernel<std::uint16_t, 2>::packed_row
                           : &CentredRowKernel<std::uint8_t, 2>::packed_row;
            one_lane_ = wide ? &CentredRowKernel<std::uint16_t, 2>::one_lane_row
                             : &CentredRowKernel<std::uint8_t, 2>::one_lane_row;
            break;
        case 3:
            packed_ = wide ? &CentredRowKernel<std::uint16_t, 3>::packed_row
                           : &CentredRowKernel<std::uint8_t, 3>::packed_row;
            one_lane_ = wide ? &CentredRowKernel<std::uint16_t, 3>::one_lane_row
                             : &CentredRowKernel<std::uint8_t, 3>::one_lane_row;
            break;
        default:
            packed_ = wide ? &CentredRowKernel<std::uint16_t, 4>::packed_row
                           : &CentredRowKernel<std::uint8_t, 4>::packed_row;
            one_lane_ = wide ? &CentredRowKernel<std::uint16_t, 4>::one_lane_row
                             : &CentredRowKernel<std::uint8_t, 4>::one_lane_row;
            break;
    }
    vectors_ = vectors != VectorWidth::widest     ? vectors
               : has_vectors(VectorWidth::avx512) ? VectorWidth::avx512
               : has_vectors(VectorWidth::avx2)   ? VectorWidth::avx2
                                                  : VectorWidth::baseline;
    choose_group_kernel();
}

void CentredRowResize::prepare(std::uint8_t* extended_row) const {
    const std::size_t bpp = format_.bytes_per_pixel();
    const Image pixel(1, 1, format_, padding_);
    for (std::size_t x = 0; x < extended_; ++x) {
        if (x < left_.n || x >= left_.n + in_width()) {
            std::memcpy(extended_row + x * bpp, pixel.data(), bpp);
        }
    }
}

void CentredRowResize::run(const std::uint8_t* extended_row, std::uint8_t* out) const {
    packed_(*this, extended_row, out);
}

void CentredRowResize::run_one_lane(const std::uint8_t* extended_row, std::uint8_t* out) const {
    one_lane_(*this, extended_row, out);
}

}  // namespace trelmo
