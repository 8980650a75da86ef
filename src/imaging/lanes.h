// The packed float lanes of the resampling kernels: vectors of 4, 8 or 16 floats in the
// compiler's vector extensions, the 32-bit integers and samples of the same lane counts, and
// the one clamp-and-round every kernel ends with. A vector of four floats is one SSE2 or NEON
// register (the baseline of x86-64 and ARM64), eight are one AVX2 register, sixteen one
// AVX-512 register; kernels compiled for the wider sets are picked at run time (VectorWidth,
// has_vectors). Every lane computes what the one-lane reference computes for its sample: the
// same products added in the same order, each product rounded before it is added (the build
// forbids contracting them into fused multiply-adds), so results are bit for bit the same on
// every width.
#pragma once

#include <cstdint>

namespace trelmo {

// N lanes (4, 8 or 16): floats, 32-bit integers, and 8- and 16-bit samples. Spelled out per
// width: GCC ignores a vector size that depends on a template parameter.
template <int N>
struct Lanes;
template <>
struct Lanes<4> {
    typedef float F __attribute__((vector_size(16)));
    typedef std::int32_t I __attribute__((vector_size(16)));
    typedef std::uint8_t U8 __attribute__((vector_size(4)));
    typedef std::uint16_t U16 __attribute__((vector_size(8)));
};
template <>
struct Lanes<8> {
    typedef float F __attribute__((vector_size(32)));
    typedef std::int32_t I __attribute__((vector_size(32)));
    typedef std::uint8_t U8 __attribute__((vector_size(8)));
    typedef std::uint16_t U16 __attribute__((vector_size(16)));
};
template <>
struct Lanes<16> {
    typedef float F __attribute__((vector_size(64)));
    typedef std::int32_t I __attribute__((vector_size(64)));
    typedef std::uint8_t U8 __attribute__((vector_size(16)));
    typedef std::uint16_t U16 __attribute__((vector_size(32)));
};

using f32x4 = Lanes<4>::F;
using i32x4 = Lanes<4>::I;

inline f32x4 splat(float v) {
    return f32x4{v, v, v, v};
}

// The samples' clamp and rounding: max(v, 0), then min(that, maxv), then + 0.5 truncated.
// N lanes at once; the vectors pass by reference, so that wider vectors than the baseline's
// never cross a function's boundary by value (their calling convention depends on the target).
template <int N>
inline __attribute__((always_inline)) void clamp_round(const typename Lanes<N>::F& v, float maxv,
                                                       typename Lanes<N>::I& out) {
    using F = typename Lanes<N>::F;
    const F zero = {};
    const F top = zero + maxv;
    F c = v < zero ? zero : v;
    c = top < c ? top : c;
    out = __builtin_convertvector(c + 0.5f, typename Lanes<N>::I);
}

inline i32x4 clamp_round(f32x4 v, float maxv) {
    i32x4 out;
    clamp_round<4>(v, maxv, out);
    return out;
}

// The largest sample value of a sample type, as a float.
template <typename T>
constexpr float sample_max() {
    return sizeof(T) == 1 ? 255.0f : 65535.0f;
}

// The vector registers a kernel may use: the widest this processor has, or one set (for
// tests and measurements).
enum class VectorWidth { widest, baseline, avx2, avx512 };

// True when this processor runs `width` (widest and baseline always).
bool has_vectors(VectorWidth width);

// "widest", "baseline", "AVX2", "AVX-512".
const char* vector_width_name(VectorWidth width);

}  // namespace trelmo
