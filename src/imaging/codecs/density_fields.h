// The print densities in each file format's own resolution fields, as exactly as the format
// can hold them. A density is taken as the exact fraction of its shortest decimal text
// (720.3 ppi is 7203/10, not the double nearest to it).
#pragma once

#include <cstdint>

namespace trelmo::codec {

// A TIFF RATIONAL: two unsigned 32-bit numbers.
struct TiffRational {
    std::uint32_t numerator = 0;
    std::uint32_t denominator = 1;
    bool operator==(const TiffRational&) const = default;
};

// The density in pixels per inch as a TIFF rational: the exact fraction when both its terms
// fit 32 bits, else the closest fraction whose terms do.
TiffRational tiff_rational(double ppi);

// The density in pixels per metre for PNG's pHYs chunk: the exact value of ppi / 0.0254,
// rounded to the nearest whole number (halves to even), kept within 1 ... 2^31 - 1.
std::uint32_t png_pixels_per_metre(double ppi);

// JFIF densities: a unit (1 dots per inch, 2 dots per centimetre) and two whole numbers in
// 1 ... 65535. The unit is the one whose rounded values lie closer to both densities (the
// larger of the two relative errors decides); on a tie, dots per inch.
struct JfifDensity {
    std::uint8_t unit = 1;
    std::uint16_t x = 1;
    std::uint16_t y = 1;
    bool operator==(const JfifDensity&) const = default;
};
JfifDensity jfif_density(double xppi, double yppi);

}  // namespace trelmo::codec
