// The packed-lane calibration row kernel against its one-lane reference, bit for bit.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "seq2print/calibrate_rows.h"
#include "support/test_support.h"

namespace trelmo {
namespace {

TEST(CalibrationRows, PackedLanesEqualOneLane) {
    struct Case {
        std::size_t width;
        double interden, printden;
    };
    // Narrowing and widening, odd and even widths, ratios near 0.5, 1 and 1.5, and widths
    // that leave partial blocks of lanes.
    const std::vector<Case> cases = {{2, 3, 4},   {3, 10, 8},      {5, 10, 13},    {7, 10, 5.1},
                                     {11, 10, 8}, {33, 312, 300},  {97, 10, 14.9}, {130, 62, 61.7},
                                     {257, 7, 4}, {1001, 100, 101}};
    std::uint32_t seed = 11;
    for (PixelFormat f : test::all_formats()) {
        for (const Case& c : cases) {
            const CalibrationRows k(c.width, f, c.interden, c.printden);
            const std::size_t bpp = f.bytes_per_pixel();
            const Image row = test::random_image(c.width, 3, f, seed++);
            for (std::size_t y = 0; y < row.height(); ++y) {
                std::vector<std::uint8_t> ext(k.extended_pixels() * bpp);
                k.prepare(ext.data());
                std::memcpy(ext.data() + k.pad() * bpp, row.row(y), row.row_bytes());
                std::vector<std::uint8_t> packed(k.plan().out_width * bpp, 0xAB);
                std::vector<std::uint8_t> one(k.plan().out_width * bpp, 0xCD);
                k.run(ext.data(), packed.data());
                k.run_one_lane(ext.data(), one.data());
                ASSERT_EQ(packed, one) << f.name() << " width " << c.width << " ratio "
                                       << c.printden / c.interden << " row " << y;
            }
        }
    }
}

}  // namespace
}  // namespace trelmo
