// Exact resolution fields for TIFF, PNG and JPEG from the densities' shortest decimal text.
#include "imaging/codecs/density_fields.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

#include "base/fraction.h"

namespace trelmo::codec {

namespace {

__extension__ typedef __int128 wide;

// The exact fraction of the shortest decimal text; for a text too long for 64-bit terms, the
// closest fraction with a denominator of at most a billion.
Fraction decimal_fraction(double value) {
    if (const std::optional<Fraction> f = exact_fraction(value)) {
        return *f;
    }
    return closest_fraction(value, 1000000000);
}

// num / den rounded to the nearest whole number, halves to even (num >= 0, den > 0).
wide round_half_even(wide num, wide den) {
    const wide q = num / den;
    const wide r = num % den;
    if (2 * r > den || (2 * r == den && q % 2 != 0)) {
        return q + 1;
    }
    return q;
}

// The value of f * mul / div, rounded half to even and clamped to [lo, hi].
std::int64_t scaled(const Fraction& f, std::int64_t mul, std::int64_t div, std::int64_t lo,
                    std::int64_t hi) {
    const wide num = static_cast<wide>(f.numerator) * mul;
    const wide den = static_cast<wide>(f.denominator) * div;
    const wide r = num <= 0 ? 0 : round_half_even(num, den);
    return static_cast<std::int64_t>(std::clamp<wide>(r, lo, hi));
}

// |rounded - exact| / exact, for a density given as a fraction and a rounded field value in
// the unit mul / div of it.
double relative_error(const Fraction& f, std::int64_t rounded, std::int64_t mul, std::int64_t div) {
    const double exact = static_cast<double>(f.numerator) * static_cast<double>(mul) /
                         (static_cast<double>(f.denominator) * static_cast<double>(div));
    return std::fabs(static_cast<double>(rounded) - exact) / exact;
}

}  // namespace

TiffRational tiff_rational(double ppi) {
    constexpr std::int64_t kMax = std::numeric_limits<std::uint32_t>::max();
    Fraction f = decimal_fraction(ppi);
    if (f.numerator < 0 || f.numerator > kMax || f.denominator > kMax) {
        // The largest denominator that keeps the numerator within 32 bits as well.
        const double bound = std::min<double>(static_cast<double>(kMax),
                                              std::floor(static_cast<double>(kMax) / ppi));
        auto max_den = static_cast<std::int64_t>(std::max(1.0, bound));
        f = closest_fraction(ppi, max_den);
        while (f.numerator > kMax && max_den > 1) {
            max_den /= 2;
            f = closest_fraction(ppi, max_den);
        }
        if (f.numerator > kMax || f.numerator < 0) {
            return TiffRational{static_cast<std::uint32_t>(kMax), 1};
        }
    }
    return TiffRational{static_cast<std::uint32_t>(f.numerator),
                        static_cast<std::uint32_t>(f.denominator)};
}

std::uint32_t png_pixels_per_metre(double ppi) {
    // ppi / 0.0254 = ppi * 5000 / 127.
    return static_cast<std::uint32_t>(
        scaled(decimal_fraction(ppi), 5000, 127, 1, std::numeric_limits<std::int32_t>::max()));
}

JfifDensity jfif_density(double xppi, double yppi) {
    const Fraction fx = decimal_fraction(xppi);
    const Fraction fy = decimal_fraction(yppi);
    // Dots per inch as they are; dots per centimetre = ppi * 50 / 127.
    const std::int64_t ix = scaled(fx, 1, 1, 1, 65535);
    const std::int64_t iy = scaled(fy, 1, 1, 1, 65535);
    const std::int64_t cx = scaled(fx, 50, 127, 1, 65535);
    const std::int64_t cy = scaled(fy, 50, 127, 1, 65535);
    const double inch_error = std::max(relative_error(fx, ix, 1, 1), relative_error(fy, iy, 1, 1));
    const double cm_error =
        std::max(relative_error(fx, cx, 50, 127), relative_error(fy, cy, 50, 127));
    if (cm_error < inch_error) {
        return JfifDensity{2, static_cast<std::uint16_t>(cx), static_cast<std::uint16_t>(cy)};
    }
    return JfifDensity{1, static_cast<std::uint16_t>(ix), static_cast<std::uint16_t>(iy)};
}

}  // namespace trelmo::codec
