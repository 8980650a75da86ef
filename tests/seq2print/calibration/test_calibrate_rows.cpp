// The row calibration: its plan and its rows against the centred calibration of the image.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "seq2print/calibration/calibrate.h"
#include "seq2print/calibration/calibrate_rows.h"
#include "support/test_support.h"

namespace trelmo {
namespace {

// Every row through the row calibration (white borders, the plan's halves) equals the same
// row of calim_centered, and the widths and factor are the plan's.
TEST(CalibrationRows, RowsEqualTheCentredCalibration) {
    struct Case {
        std::size_t width;
        double interden, printden;
    };
    const std::vector<Case> cases = {{2, 3, 4},       {7, 10, 5.1}, {33, 312, 300},
                                     {130, 62, 61.7}, {257, 7, 4},  {1001, 100, 101}};
    std::uint32_t seed = 31;
    for (PixelFormat f : test::all_formats()) {
        for (const Case& c : cases) {
            SCOPED_TRACE(f.name() + " width " + std::to_string(c.width));
            const Image im = test::random_image(c.width, 5, f, seed++);
            const Calibrated want = calim_centered(im, c.interden, c.printden);
            const CalibrationRows k(c.width, f, c.interden, c.printden);
            ASSERT_EQ(k.plan().out_width, want.image.width());
            EXPECT_EQ(k.factor(), want.rfactor);
            const std::size_t bpp = f.bytes_per_pixel();
            const std::size_t stride = k.extended_pixels() * bpp;
            EXPECT_EQ(k.extended_pixels(), extended_row_pixels(k.plan()));
            std::vector<std::uint8_t> ext(stride * im.height());
            for (std::size_t y = 0; y < im.height(); ++y) {
                k.prepare(ext.data() + y * stride);
                std::memcpy(ext.data() + y * stride + k.pad() * bpp, im.row(y), im.row_bytes());
            }
            Image got(k.plan().out_width, im.height(), f);
            k.run_rows(ext.data(), stride, im.height(), got.data(), got.row_bytes());
            EXPECT_EQ(0,
                      std::memcmp(got.data(), want.image.data(), got.row_bytes() * got.height()));
        }
    }
}

}  // namespace
}  // namespace trelmo
