// Rounding to whole numbers with range checks, and millimetres to pixels.
#include "base/units.h"

#include <string>

#include "base/error.h"
#include "base/number_text.h"

namespace trelmo {

namespace {

std::int64_t checked(double r, double original) {
    // 2^63 is exactly representable; everything below it converts without overflow.
    if (!std::isfinite(r) || r >= 9223372036854775808.0 || r < -9223372036854775808.0) {
        throw Error("The number " + format_number(original) + " is too large for a pixel count.");
    }
    return static_cast<std::int64_t>(r);
}

}  // namespace

std::int64_t round_to_int(double v) {
    return checked(round_half_even(v), v);
}

std::int64_t trunc_to_int(double v) {
    return checked(std::trunc(v), v);
}

std::int64_t mm2pix(double length_mm, double density_ppi) {
    return round_to_int(length_mm / 25.4 * density_ppi);
}

}  // namespace trelmo
