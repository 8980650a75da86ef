// Centred calibration, kept literal: each step makes its own image. It is the reference for
// any faster variant.
#include "seq2print/calibration/calibrate.h"

#include <cmath>
#include <string>

#include "base/error.h"
#include "base/number_text.h"
#include "base/units.h"
#include "imaging/image_ops.h"

namespace trelmo {

namespace {

std::size_t checked_width(std::int64_t v, const char* what) {
    // Checked before the cast, which would turn a negative value into a huge unsigned width.
    if (v < 0) {
        throw Error(std::string("Calibration gives a negative ") + what + ".");
    }
    return static_cast<std::size_t>(v);
}

}  // namespace

Calibrated calim(const Image& inter, double interden, double printden) {
    const double ratio = printden / interden;
    const auto n = static_cast<std::int64_t>(inter.width());
    const std::size_t h = inter.height();
    // Returns early because rfactor below divides by p1, which is 0 for an empty half.
    if (n == 0) {
        return Calibrated{Image(0, h, inter.format()), ratio};
    }
    const std::int64_t factor = 2;
    const std::int64_t p1 = factor * n;
    // Rounding to whole columns makes rfactor differ from ratio: with n = 3 and ratio 1.1, p1 = 6,
    // p2 = round(6.6) = 7 and rfactor = 7/6, while the crop below keeps round(3.3) = 3 columns.
    const std::int64_t p2 = round_to_int(static_cast<double>(p1) * ratio);
    const double rfactor = static_cast<double>(p2) / static_cast<double>(p1);

    Image resized;
    {
        // The white columns on the right let the filter blend the half's outer edge into white.
        // The block releases this double-width image before the crop is made.
        Image padded(static_cast<std::size_t>(p1), h, inter.format(), white(inter.format()));
        paste(padded, inter, 0, 0);
        resized = resize_bicubic(padded, checked_width(p2, "width"), h);
    }
    const std::int64_t crop_width = round_to_int(static_cast<double>(n) * ratio);
    return Calibrated{crop(resized, Box{0, 0, crop_width, static_cast<std::int64_t>(h)}), rfactor};
}

void check_calibration(const Image& inter, double interden, double printden) {
    check_calibration(inter.width(), interden, printden);
}

void check_calibration(std::size_t width, double interden, double printden) {
    // Written as !(x > 0.0) so that NaN is refused too; isfinite then catches infinity.
    if (!(interden > 0.0) || !(printden > 0.0) || !std::isfinite(interden) ||
        !std::isfinite(printden)) {
        throw Error("Calibration needs positive densities, not " + format_number(interden) +
                    " and " + format_number(printden) + ".");
    }
    // Two columns are the fewest that leave one on each side of the centre.
    if (width < 2) {
        throw Error("An image of " + std::to_string(width) +
                    " column(s) is too narrow to be calibrated about its centre.");
    }
}

Calibrated calim_centered(const Image& inter, double interden, double printden) {
    check_calibration(inter, interden, printden);
    const auto w = static_cast<std::int64_t>(inter.width());
    const auto h = static_cast<std::int64_t>(inter.height());
    const std::int64_t centre = w / 2;

    Calibrated left;
    {
        // Mirroring brings the centre line to column 0, the edge calim leaves unpadded, so the
        // white lands on the outer side.
        const Image half = mirror(crop(inter, Box{0, 0, centre, h}));
        left = calim(half, interden, printden);
    }
    left.image = mirror(left.image);
    Calibrated right;
    {
        const Image half = crop(inter, Box{centre, 0, w, h});
        right = calim(half, interden, printden);
    }

    const std::size_t lw = left.image.width();
    Image joined(lw + right.image.width(), inter.height(), inter.format(), white(inter.format()));
    paste(joined, left.image, 0, 0);
    paste(joined, right.image, static_cast<std::int64_t>(lw), 0);
    // The halves' factors can differ when the width is odd: 5 columns at ratio 1.1 split into 2
    // and 3, giving 4/4 on the left and 7/6 on the right.
    return Calibrated{std::move(joined), right.rfactor};
}

}  // namespace trelmo
