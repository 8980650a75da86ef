// Millimetres to pixels and the rounding rules of the engine: to round is to go to the
// nearest integer with halves to the even neighbour; to truncate drops the fraction toward
// zero; floor division rounds down.
#pragma once

#include <cmath>
#include <cstdint>

namespace trelmo {

// Nearest integer, halves to the even neighbour (2.5 -> 2, 3.5 -> 4, -2.5 -> -2).
inline double round_half_even(double v) {
    double r = std::round(v);  // halves away from zero
    if (std::fabs(v - std::trunc(v)) == 0.5) {
        r = 2.0 * std::round(v / 2.0);
    }
    return r;
}

// round_half_even as a whole number. Throws Error when the value is not finite or does not
// fit 64 bits.
std::int64_t round_to_int(double v);

// Truncation toward zero as a whole number (same failure as round_to_int).
std::int64_t trunc_to_int(double v);

// Floor division of whole numbers: floor_div(-9, 2) == -5, floor_div(9, 2) == 4.
inline std::int64_t floor_div(std::int64_t a, std::int64_t b) {
    std::int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) {
        --q;
    }
    return q;
}

// A length in millimetres at a density in pixels per inch: length / 25.4 * density,
// rounded half to even.
std::int64_t mm2pix(double length_mm, double density_ppi);

}  // namespace trelmo
