// The calibration plan of a row, and the row calibration on the image library's centred row
// resize.
#include "seq2print/calibration/calibrate_rows.h"

#include "base/units.h"
#include "imaging/image.h"

namespace trelmo {

// Turns a density ratio into whole column counts for both halves of a row and hands them to the
// image library's row resize. The constructor builds resize_ from plan_, so plan_ must stay
// declared before it. Each half rounds separately: 2 columns at ratio 1.5 become 2 + 2 = 4, not 3.
HalfPlan plan_half(std::size_t n, double ratio) {
    HalfPlan h;
    h.n = n;
    h.p1 = 2 * n;
    h.p2 = static_cast<std::size_t>(round_to_int(static_cast<double>(h.p1) * ratio));
    // A row one column wide has an empty left half, which would otherwise divide by zero.
    h.factor = h.p1 == 0 ? 1.0 : static_cast<double>(h.p2) / static_cast<double>(h.p1);
    h.crop = static_cast<std::size_t>(round_to_int(static_cast<double>(n) * ratio));
    return h;
}

CalibrationPlan plan_calibration(std::size_t width, double interden, double printden) {
    const double ratio = printden / interden;
    CalibrationPlan p;
    p.in_width = width;
    p.left = plan_half(width / 2, ratio);
    p.right = plan_half(width - width / 2, ratio);
    p.out_width = p.left.crop + p.right.crop;
    return p;
}

std::size_t extended_row_pixels(const CalibrationPlan& plan) {
    return centred_extended_pixels(plan.left.n, plan.in_width, plan.right.n);
}

namespace {

CentredHalf half_of(const HalfPlan& h) {
    return CentredHalf{h.n, h.p2, h.crop};
}

}  // namespace

CalibrationRows::CalibrationRows(std::size_t width, PixelFormat format, double interden,
                                 double printden, VectorWidth vectors)
    : plan_(plan_calibration(width, interden, printden)),
      resize_(half_of(plan_.left), half_of(plan_.right), format, white(format), vectors) {}

bool CalibrationRows::unchanged() const {
    // An equal crop is not enough: 10 columns at ratio 1.04 crop to 10, but p2 is 21 against a p1
    // of 20.
    const auto same = [](const HalfPlan& h) { return h.p1 == h.p2 && h.crop == h.n; };
    return same(plan_.left) && same(plan_.right);
}

}  // namespace trelmo
