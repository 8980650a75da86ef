// The packed-lane calibration row kernel against its one-lane reference, bit for bit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "seq2print/calibration/calibrate_rows.h"
#include "support/test_support.h"

namespace trelmo {
namespace {

struct Case {
    std::size_t width;
    double interden, printden;
};
// Narrowing and widening, odd and even widths, ratios near 0.5, 1 and 1.5, and widths
// that leave partial blocks of lanes.
const std::vector<Case> cases = {{2, 3, 4},   {3, 10, 8},      {5, 10, 13},    {7, 10, 5.1},
                                 {11, 10, 8}, {33, 312, 300},  {97, 10, 14.9}, {130, 62, 61.7},
                                 {257, 7, 4}, {1001, 100, 101}};

TEST(CalibrationRows, PackedLanesEqualOneLane) {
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

// Rows calibrated several at a time, with every vector width this processor has (a width it
// lacks falls back to the baseline), equal the one-lane reference row by row for any number
// of rows, and write nothing outside their output rows.
TEST(CalibrationRows, RowGroupsEqualOneLane) {
    const std::size_t guard = 16;
    std::uint32_t seed = 21;
    for (VectorWidth vectors :
         {VectorWidth::widest, VectorWidth::baseline, VectorWidth::avx2, VectorWidth::avx512}) {
        for (PixelFormat f : test::all_formats()) {
            for (const Case& c : cases) {
                const CalibrationRows k(c.width, f, c.interden, c.printden, vectors);
                const std::size_t bpp = f.bytes_per_pixel();
                const std::size_t stride = k.extended_pixels() * bpp;
                const std::size_t out_bytes = k.plan().out_width * bpp;
                const std::size_t out_stride = out_bytes + guard;
                for (std::size_t count : {1, 2, 3, 5, 9}) {
                    const Image rows = test::random_image(c.width, count, f, seed++);
                    std::vector<std::uint8_t> ext(stride * count);
                    for (std::size_t y = 0; y < count; ++y) {
                        k.prepare(ext.data() + y * stride);
                        std::memcpy(ext.data() + y * stride + k.pad() * bpp, rows.row(y),
                                    rows.row_bytes());
                    }
                    std::vector<std::uint8_t> out(out_stride * count + guard, 0xAB);
                    k.run_rows(ext.data(), stride, count, out.data() + guard, out_stride);
                    const std::vector<std::uint8_t> untouched(guard, 0xAB);
                    ASSERT_TRUE(std::equal(untouched.begin(), untouched.end(), out.begin()));
                    for (std::size_t y = 0; y < count; ++y) {
                        std::vector<std::uint8_t> one(out_bytes, 0xCD);
                        k.run_one_lane(ext.data() + y * stride, one.data());
                        const auto* got = out.data() + guard + y * out_stride;
                        ASSERT_EQ(std::vector<std::uint8_t>(got, got + out_bytes), one)
                            << f.name() << " width " << c.width << " ratio "
                            << c.printden / c.interden << " rows " << count << " row " << y
                            << " vectors " << static_cast<int>(vectors);
                        ASSERT_TRUE(std::equal(untouched.begin(), untouched.end(), got + out_bytes))
                            << f.name() << " width " << c.width << ": written past row " << y;
                    }
                }
            }
        }
    }
}

}  // namespace
}  // namespace trelmo
