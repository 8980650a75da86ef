// Centred calibration: widths and factors, the centre line, rows, and the canvas's realised
// cell size and pitch.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/error.h"
#include "imaging/image_ops.h"
#include "seq2print/calibration/calibrate.h"
#include "seq2print/canvas/interlace.h"
#include "support/pixel_test_util.h"
#include "support/test_support.h"

namespace trelmo {
namespace {

using test::kRGB8;

TEST(Calim, WidthsAndFactorsOfTheOneSidedStep) {
    struct Case {
        std::size_t n;
        double interden, printden;
        std::size_t width;
        double rfactor;
    };
    const std::vector<Case> cases = {
        {5, 10, 8, 4, 0.8},          // p1 10, p2 8
        {6, 10, 8, 5, 10.0 / 12.0},  // p2 10 from 9.6, crop 5 from 4.8
        {3, 10, 11, 3, 7.0 / 6.0},   // p2 7 from 6.6, crop 3 from 3.3
        {2, 4, 5, 2, 1.25},          // crop 2 from 2.5: half to even
        {165, 312, 300, 159, 317.0 / 330.0},
    };
    for (const Case& c : cases) {
        const Calibrated r = calim(test::random_image(c.n, 3, kRGB8, 5), c.interden, c.printden);
        EXPECT_EQ(r.image.width(), c.width) << c.n;
        EXPECT_EQ(r.image.height(), 3u);
        EXPECT_DOUBLE_EQ(r.rfactor, c.rfactor) << c.n;
    }
}

TEST(Calim, WhiteBeyondTheHalfEntersTheFilter) {
    // A black half reduced by 0.8: the last kept column mixes black with the white pad, the
    // first stays black.
    const Image half(5, 1, test::kL8, Color{0, 0, 0, 0});
    // Result column 3 has its centre at 3.5 / 0.8 = 4.375 in the source, close enough to the black
    // edge at 5 for the bicubic filter to reach white. Column 0 has its centre at 0.625, out of
    // reach of the pad. Cropping before the resize would lose this mixing.
    const Calibrated r = calim(half, 10, 8);
    ASSERT_EQ(r.image.width(), 4u);
    EXPECT_EQ(test::pixel_at(r.image, 0, 0)[0], 0);
    EXPECT_GT(test::pixel_at(r.image, 3, 0)[0], 0);
}

// The width is split at width / 2 and the two halves are calibrated separately, so their rounded
// widths add up. Width 11 splits into 5 and 6 columns, which become 4 and 5, hence 9. The factors
// of the halves then differ, 8 / 10 and 10 / 12, and the right one is reported.
TEST(CalimCentered, WidthsAndFactorsOfTheWorkedCases) {
    struct Case {
        std::size_t width;
        double interden, printden;
        std::size_t result_width;
        double rfactor;
    };
    const std::vector<Case> cases = {
        {10, 10, 8, 8, 0.8},       {11, 10, 8, 9, 10.0 / 12.0},  // the right half's factor
        {6, 10, 11, 6, 7.0 / 6.0}, {4, 4, 5, 4, 1.25},          {330, 312, 300, 318, 317.0 / 330.0},
    };
    for (const Case& c : cases) {
        for (PixelFormat f : test::all_formats()) {
            const Image in = test::random_image(c.width, 4, f, 3);
            const Calibrated r = calim_centered(in, c.interden, c.printden);
            EXPECT_EQ(r.image.width(), c.result_width) << c.width << " " << f.name();
            EXPECT_EQ(r.image.height(), 4u);
            EXPECT_EQ(r.image.format(), f);
            // The factor cannot be had from the widths: 4 columns at 5 / 4 stay 4 wide, because
            // each half of 2 is cropped to 2 from 2.5, while the content is still enlarged by
            // 1.25.
            EXPECT_DOUBLE_EQ(r.rfactor, c.rfactor) << c.width;
        }
    }
}

// With equal densities p2 equals p1 and the crop equals the half, so the resampling must be an
// exact identity. The comparison allows no rounding error, and odd widths check that no column is
// lost or doubled where unequal halves meet.
TEST(CalimCentered, RatioOneLeavesEveryPixelUnchanged) {
    for (PixelFormat f : test::all_formats()) {
        for (std::size_t w : {2u, 3u, 10u, 11u, 64u}) {
            const Image in = test::random_image(w, 5, f, static_cast<std::uint32_t>(w));
            const Calibrated r = calim_centered(in, 300, 300);
            EXPECT_EQ(r.image, in) << f.name() << " width " << w;
            EXPECT_EQ(r.rfactor, 1.0);
        }
    }
}

TEST(CalimCentered, HalvesAreCalibratedOutwardFromTheCentreLine) {
    // Each half is the one-sided step of its own columns, the left one mirrored.
    for (std::size_t w : {10u, 11u, 31u}) {
        // An odd column goes to the right half, because w / 2 rounds down. At a ratio of 0.87,
        // width 11 splits into 5 and 6 columns, which become 4 (from 4.35) and 5 (from 5.22).
        const Image in = test::random_image(w, 3, kRGB8, 11);
        const auto centre = static_cast<std::int64_t>(w / 2);
        const auto wi = static_cast<std::int64_t>(w);
        const Calibrated r = calim_centered(in, 10, 8.7);
        // Mirroring puts the centre line at column 0 of the left half, so the white pad and the
        // crop fall on the outer edge of the canvas. Without it they would fall on the centre line
        // and leave a seam there. The second mirror restores the direction.
        const Image left = mirror(calim(mirror(crop(in, Box{0, 0, centre, 3})), 10, 8.7).image);
        const Image right = calim(crop(in, Box{centre, 0, wi, 3}), 10, 8.7).image;
        ASSERT_EQ(r.image.width(), left.width() + right.width());
        const auto lw = static_cast<std::int64_t>(left.width());
        EXPECT_EQ(crop(r.image, Box{0, 0, lw, 3}), left) << w;
        EXPECT_EQ(crop(r.image, Box{lw, 0, static_cast<std::int64_t>(r.image.width()), 3}), right)
            << w;
    }
}

// Symmetry needs an even width: the two halves of 4 then share one plan. An odd width could give
// the halves different factors, as width 11 does at 10 and 8. The densities cover reduction (6.0,
// 7.3) and enlargement (9.1, 12.0).
TEST(CalimCentered, AMirrorSymmetricImageStaysSymmetric) {
    Image in = test::random_image(8, 4, kRGB8, 2);
    const Image left = crop(in, Box{0, 0, 4, 4});
    paste(in, mirror(left), 4, 0);
    ASSERT_EQ(in, mirror(in));
    for (double printden : {6.0, 7.3, 9.1, 12.0}) {
        const Calibrated r = calim_centered(in, 8, printden);
        EXPECT_EQ(r.image, mirror(r.image)) << printden;
    }
}

TEST(CalimCentered, RowsAreIndependent) {
    const Image in = test::random_image(21, 6, test::kRGBA8, 8);
    Image changed = in;
    const Image other_row = test::random_image(21, 1, test::kRGBA8, 9);
    paste(changed, other_row, 0, 4);
    const Calibrated a = calim_centered(in, 10, 8.4);
    const Calibrated b = calim_centered(changed, 10, 8.4);
    ASSERT_EQ(a.image.width(), b.image.width());
    for (std::int64_t y = 0; y < 6; ++y) {
        const auto w = static_cast<std::int64_t>(a.image.width());
        const bool same = crop(a.image, Box{0, y, w, y + 1}) == crop(b.image, Box{0, y, w, y + 1});
        // The comparison works both ways: the untouched rows must agree, and row 4 must differ,
        // which shows that the pasted change really reached the result.
        EXPECT_EQ(same, y != 4) << "row " << y;
    }
}

// One column is too few because the split at width / 2 = 0 leaves nothing in the left half; two
// columns are accepted elsewhere in these tests.
TEST(CalimCentered, RefusesImagesTooNarrowAndDensitiesNotPositive) {
    EXPECT_THROW(calim_centered(Image(1, 3, kRGB8), 10, 8), Error);
    EXPECT_THROW(calim_centered(Image(0, 3, kRGB8), 10, 8), Error);
    EXPECT_THROW(calim_centered(Image(4, 3, kRGB8), 0, 8), Error);
    EXPECT_THROW(calim_centered(Image(4, 3, kRGB8), 10, -1), Error);
}

TEST(InterlaceCalibrate, CanvasOf55CellsOfSixPixels) {
    // lpic 52, hppi 300, 3 images: cpw 2, cs 6; a 55-cell "int" frame is 26.865 mm.
    test::ScriptedPrompt prompt;
    // The constructor takes the frame height (10) before the width. The width is written as 55 /
    // 52 inch so that 52 lenses per inch give exactly 55 cells, and 55 cells of 6 pixels make the
    // canvas 330 wide.
    Interlace inter(52, 3, kRGB8, 10, 55.0 / 52.0 * 25.4, 2, 300, 100, "int", 7, prompt);
    ASSERT_EQ(inter.cs, 6.0);
    ASSERT_EQ(inter.im.width(), 330u);
    const std::size_t height = inter.im.height();
    // The canvas was drawn for 52 * 6 = 312 pixels per inch and is printed at 300. Halves of 165
    // columns become 159 each, hence 318, and their factor 317 / 330 turns cs 6 into 5.76364 and
    // the pitch into 300 / 5.76364 = 52.0505.
    inter.calibrate(52, 300);
    EXPECT_EQ(inter.im.width(), 318u);
    EXPECT_EQ(inter.im.height(), height);
    EXPECT_NEAR(inter.cs, 5.76364, 5e-6);
    EXPECT_NEAR(inter.lpic, 52.0505, 5e-5);
    // A cell no longer covers a whole number of pixels, so code that needs an integer cell size
    // has to be refused instead of working with a rounded one.
    EXPECT_THROW(inter.whole_cs(), Error);
    // Geometry fields keep their uncalibrated values.
    EXPECT_EQ(inter.canvas_ncells, 55);
    // 42 is 7 steps of the old 6-pixel cell. Code that runs after calibration must not take this
    // field as a width on the calibrated canvas.
    EXPECT_EQ(inter.tpatw, 42);
}

TEST(InterlaceCalibrate, EqualsTheCentredCalibrationOfTheCanvas) {
    struct Case {
        double lpic, hppi;
        std::int64_t nim;
        std::string tpos;
    };
    const std::vector<Case> cases = {
        {52, 300, 3, "int"}, {62.3, 1440, 12, "ext"}, {40, 600, 6, "ec"}, {39.7, 600, 5, "ec"}};
    for (const Case& c : cases) {
        for (PixelFormat f : {kRGB8, test::kL16, test::kRGBA8}) {
            test::ScriptedPrompt prompt;
            Interlace inter(c.lpic, c.nim, f, 10, 20, 2, c.hppi, 100, c.tpos, 7, prompt);
            std::vector<Image> seq;
            for (std::int64_t j = 0; j < c.nim; ++j) {
                // One image column fills one cell, so the picture is one cell narrower than the
                // frame and some background stays in view. The seed j makes the images differ, so
                // strips in the wrong order would show.
                seq.push_back(test::random_image(static_cast<std::size_t>(inter.frame_ncells - 1),
                                                 30, f, static_cast<std::uint32_t>(j)));
            }
            inter.interlace(seq);
            const double cs = inter.cs;
            // The expected result has to be computed before calibrate(), which replaces the image
            // and cs of the same object. The density of the drawn canvas is the pitch times the
            // cell size, for example 40 * 12 = 480 against a printer at 600.
            const Calibrated expected = calim_centered(inter.im, c.lpic * cs, c.hppi);
            inter.calibrate(c.lpic, c.hppi);
            EXPECT_EQ(inter.im, expected.image) << c.lpic << " " << f.name();
            EXPECT_EQ(inter.cs, cs * expected.rfactor);
            // The comparison is exact, so the order of the operations counts: the reciprocal is
            // taken first and then multiplied by hppi. A plain division could differ in the last
            // bit.
            EXPECT_EQ(inter.lpic, (1.0 / (cs * expected.rfactor)) * c.hppi);
        }
    }
}

// 300 / (50 * 3) is exactly 2 pixels per strip, so cs is 6 and the canvas density 50 * 6 equals
// hppi. Calibration must then leave the pixels, cs and the pitch exactly as they were.
TEST(InterlaceCalibrate, RatioOneKeepsTheCanvas) {
    test::ScriptedPrompt prompt;
    Interlace inter(50, 3, kRGB8, 10, 20, 2, 300, 100, "ext", 7, prompt);
    ASSERT_EQ(inter.cs, 6.0);
    inter.interlace({test::random_image(20, 30, kRGB8, 1), test::random_image(20, 30, kRGB8, 2),
                     test::random_image(20, 30, kRGB8, 3)});
    const Image before = inter.im;
    inter.calibrate(50, 300);
    EXPECT_EQ(inter.im, before);
    EXPECT_EQ(inter.cs, 6.0);
    EXPECT_EQ(inter.lpic, 50.0);
}

}  // namespace
}  // namespace trelmo
