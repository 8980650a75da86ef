// The banded in-place calibration against the plain one built from the image operations.
#include <gtest/gtest.h>

#include "imaging/image_ops.h"
#include "seq2print/calibration/calibrate_in_place.h"
#include "support/test_support.h"

namespace trelmo {
namespace {

// The plain one-sided step: pad with white to twice the width, resize, crop.
Image plain_half(const Image& half, const HalfPlan& p) {
    // The pad has to be there before the resize, because the filter reads past the edge of the
    // half. The plan supplies p1, p2 and crop, so this reference checks the pixels and not the
    // rounding of the sizes.
    Image padded(p.p1, half.height(), half.format(), white(half.format()));
    paste(padded, half, 0, 0);
    const Image resized = resize_bicubic(padded, p.p2, half.height());
    // The crop may keep a little of the pad: 165 columns scaled by 317 / 330 cover 158.5 columns,
    // and 159 are kept.
    return crop(resized, Box{0, 0, static_cast<std::int64_t>(p.crop),
                             static_cast<std::int64_t>(half.height())});
}

// The halves need separate plans when the width is odd. For 7 columns at 13 / 10, the left 3
// become 4 with factor 8 / 6 and the right 4 become 5 with factor 10 / 8, so the result is 9 wide.
// The left half is mirrored around its step to keep the centre line fixed.
Image plain_calibration(const Image& im, double interden, double printden) {
    const CalibrationPlan plan = plan_calibration(im.width(), interden, printden);
    const auto centre = static_cast<std::int64_t>(im.width() / 2);
    const auto h = static_cast<std::int64_t>(im.height());
    const auto w = static_cast<std::int64_t>(im.width());
    const Image left = mirror(plain_half(mirror(crop(im, Box{0, 0, centre, h})), plan.left));
    const Image right = plain_half(crop(im, Box{centre, 0, w, h}), plan.right);
    Image out(left.width() + right.width(), im.height(), im.format(), white(im.format()));
    paste(out, left, 0, 0);
    paste(out, right, static_cast<std::int64_t>(left.width()), 0);
    return out;
}

TEST(CalibrateInPlace, EqualsThePlainCalibration) {
    struct Case {
        std::size_t width;
        double interden, printden;
    };
    // The widths include odd ones, whose halves differ, and the smallest, 2, with one column per
    // half. The ratios run from 3 / 7 to nearly 1.5, with 1 / 1 as the case that changes nothing.
    const std::vector<Case> cases = {{330, 312, 300}, {331, 312, 300}, {10, 10, 8}, {11, 10, 8},
                                     {6, 10, 11},     {7, 10, 13},     {64, 7, 3},  {49, 14, 5},
                                     {200, 10, 14.9}, {201, 1, 1},     {2, 3, 4}};
    std::uint32_t seed = 1;
    for (PixelFormat f : test::all_formats()) {
        for (const Case& c : cases) {
            const Image im = test::random_image(c.width, 37, f, seed++);
            Image in_place = im;
            const double factor = calibrate_in_place(in_place, c.interden, c.printden);
            const Image plain = plain_calibration(im, c.interden, c.printden);
            ASSERT_EQ(in_place.width(), plain.width()) << f.name() << " width " << c.width;
            ASSERT_TRUE(in_place == plain)
                << f.name() << " width " << c.width << " ratio " << c.printden / c.interden;
            // The returned factor belongs to the right half. For width 11 at 8 / 10 that is 10 /
            // 12, while the left half has 8 / 10.
            EXPECT_DOUBLE_EQ(factor,
                             plan_calibration(c.width, c.interden, c.printden).right.factor);
        }
    }
}

TEST(CalibrateInPlace, TallImagesCrossManyBands) {
    // Enough rows for several waves of bands in both directions.
    const PixelFormat f{ColorType::RGB, 8};
    // The two densities make rows shorter and longer: 50 columns become 44 at 9.0 and 56 at 11.0.
    // In one shared buffer a longer row can run over source rows that are still to be read, so the
    // two cases need a different order of work.
    for (double printden : {9.0, 11.0}) {
        const Image im = test::random_image(50, 2000, f, 77);
        Image in_place = im;
        calibrate_in_place(in_place, 10.0, printden);
        EXPECT_TRUE(in_place == plain_calibration(im, 10.0, printden)) << printden;
    }
}

}  // namespace
}  // namespace trelmo
