// The centred row resize: one row against the halves resized on their own with the image
// operations, the packed lanes against the one-lane reference bit for bit, and the several-
// rows kernel on every vector width, each width a test of its own that says it ran or why not.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "base/error.h"
#include "imaging/centred_resize.h"
#include "imaging/image_ops.h"
#include "support/test_support.h"

namespace trelmo {
namespace {

// One row shape under test. The row is cut at width / 2 rounded down, so an odd width gives its
// extra pixel to the right half: 7 becomes 3 and 4.
struct Case {
    std::size_t width;
    double ratio;  // outputs per input sample
};
// Narrowing and widening, odd and even widths, ratios near 0.5, 1 and 1.5, and widths that
// leave partial blocks of lanes.
const std::vector<Case> kCases = {{2, 4.0 / 3},   {3, 0.8},          {5, 1.3},   {7, 0.51},
                                  {11, 0.8},      {33, 300.0 / 312}, {97, 1.49}, {130, 61.7 / 62},
                                  {257, 4.0 / 7}, {1001, 1.01}};

// Describes one half of n samples as the centre resize expects it: the output width for twice that
// length, then the part of it to keep. The two are rounded separately, so one need not be double
// the other: n = 3 at ratio 0.51 gives lround(3.06) = 3 and lround(1.53) = 2.
CentredHalf half(std::size_t n, double ratio) {
    return CentredHalf{n, static_cast<std::size_t>(std::lround(2.0 * n * ratio)),
                       static_cast<std::size_t>(std::lround(n * ratio))};
}

// A grey that no random row mistakes for the padding by chance alone.
Color padding_of(PixelFormat f) {
    // The value has to fit the sample depth, as 40000 would not fit in 8 bits, and it must differ
    // from zero so that an unfilled margin shows up in the comparisons.
    const std::uint16_t v = f.bits == 16 ? 40000 : 150;
    return Color{v, v, v, v};
}

// Builds both halves from one ratio, left first. Tests that must pin a vector width pass it in;
// the others take the widest.
CentredRowResize resize_of(const Case& c, PixelFormat f,
                           VectorWidth vectors = VectorWidth::widest) {
    return CentredRowResize(half(c.width / 2, c.ratio), half(c.width - c.width / 2, c.ratio), f,
                            padding_of(f), vectors);
}

// `row` set into a prepared extended row of `k`.
std::vector<std::uint8_t> extended(const CentredRowResize& k, const Image& rows, std::size_t y) {
    const std::size_t bpp = k.format().bytes_per_pixel();
    std::vector<std::uint8_t> ext(k.extended_pixels() * bpp);
    // The margins are prepared before the row is copied in, pad() pixels from the start, so the
    // copy lands on top and leaves the margins on both sides as they were prepared.
    k.prepare(ext.data());
    std::memcpy(ext.data() + k.pad() * bpp, rows.row(y), rows.row_bytes());
    return ext;
}

// One half by the image operations: set on padding twice its width, resized, cropped.
Image plain_half(const Image& h, const CentredHalf& p, const Color& padding) {
    // The half sits at the left of a canvas 2n wide and padding fills the rest. Column 0 is
    // therefore the centre line, and the filter meets padding beyond the outer edge at column n.
    Image padded(2 * p.n, h.height(), h.format(), padding);
    paste(padded, h, 0, 0);
    const Image resized = resize_bicubic(padded, p.out, h.height());
    return crop(resized, Box{0, 0, static_cast<std::int64_t>(p.crop),
                             static_cast<std::int64_t>(h.height())});
}

// The expected row is built from plain image operations. As plain_half keeps column 0 fixed, the
// left half is mirrored before and after, which puts its centre line there too. Width 7 at ratio
// 0.51 gives 2 + 2 = 4 output pixels.
TEST(CentredRowResize, EachHalfIsResizedOutwardFromTheCentreLine) {
    std::uint32_t seed = 5;
    for (PixelFormat f : test::all_formats()) {
        for (const Case& c : kCases) {
            SCOPED_TRACE(f.name() + " width " + std::to_string(c.width));
            const CentredRowResize k = resize_of(c, f);
            const Image row = test::random_image(c.width, 1, f, seed++);
            const auto centre = static_cast<std::int64_t>(c.width / 2);
            const auto w = static_cast<std::int64_t>(c.width);
            const Image left = mirror(plain_half(mirror(crop(row, Box{0, 0, centre, 1})),
                                                 half(c.width / 2, c.ratio), padding_of(f)));
            const Image right = plain_half(crop(row, Box{centre, 0, w, 1}),
                                           half(c.width - c.width / 2, c.ratio), padding_of(f));
            // This has to stop the test on failure, because the comparisons below take their
            // lengths from the two expected halves and would otherwise run past the end of got.
            ASSERT_EQ(k.out_width(), left.width() + right.width());
            std::vector<std::uint8_t> got(k.out_width() * f.bytes_per_pixel());
            k.run(extended(k, row, 0).data(), got.data());
            EXPECT_EQ(0, std::memcmp(got.data(), left.row(0), left.row_bytes()));
            EXPECT_EQ(0,
                      std::memcmp(got.data() + left.row_bytes(), right.row(0), right.row_bytes()));
        }
    }
}

TEST(CentredRowResize, PackedLanesEqualOneLane) {
    std::uint32_t seed = 11;
    for (PixelFormat f : test::all_formats()) {
        for (const Case& c : kCases) {
            const CentredRowResize k = resize_of(c, f);
            const std::size_t bpp = f.bytes_per_pixel();
            const Image rows = test::random_image(c.width, 3, f, seed++);
            for (std::size_t y = 0; y < rows.height(); ++y) {
                const std::vector<std::uint8_t> ext = extended(k, rows, y);
                // The two buffers start with different fill bytes, so a byte that neither routine
                // writes still makes the comparison fail.
                std::vector<std::uint8_t> packed(k.out_width() * bpp, 0xAB);
                std::vector<std::uint8_t> one(k.out_width() * bpp, 0xCD);
                k.run(ext.data(), packed.data());
                k.run_one_lane(ext.data(), one.data());
                ASSERT_EQ(packed, one)
                    << f.name() << " width " << c.width << " ratio " << c.ratio << " row " << y;
            }
        }
    }
}

// The several-rows kernel on one vector width. A width the processor lacks cannot run here,
// and says so: the constructor refuses it rather than running another width in its place.
class RowGroups : public ::testing::TestWithParam<VectorWidth> {};

// Every row of a group must match what run_one_lane gives for that row alone. The counts 1, 2, 3,
// 5 and 9 include odd numbers, so groups of two or more rows at a time also leave a remainder.
TEST_P(RowGroups, EqualOneLaneForAnyNumberOfRowsAndWriteOnlyTheirRows) {
    const VectorWidth vectors = GetParam();
    if (!has_vectors(vectors)) {
        EXPECT_THROW(resize_of(kCases[0], test::all_formats()[0], vectors), Error);
        GTEST_SKIP() << "this processor has no " << vector_width_name(vectors) << " registers";
    }
    const std::size_t guard = 16;
    std::uint32_t seed = 21;
    for (PixelFormat f : test::all_formats()) {
        for (const Case& c : kCases) {
            const CentredRowResize k = resize_of(c, f, vectors);
            // Without this check a silent fall back to another width would pass, since all widths
            // are expected to give the same bytes.
            ASSERT_EQ(k.vectors(), vectors);
            const std::size_t bpp = f.bytes_per_pixel();
            const std::size_t stride = k.extended_pixels() * bpp;
            const std::size_t out_bytes = k.out_width() * bpp;
            const std::size_t out_stride = out_bytes + guard;
            for (std::size_t count : {1, 2, 3, 5, 9}) {
                const Image rows = test::random_image(c.width, count, f, seed++);
                std::vector<std::uint8_t> ext(stride * count);
                for (std::size_t y = 0; y < count; ++y) {
                    const std::vector<std::uint8_t> e = extended(k, rows, y);
                    std::memcpy(ext.data() + y * stride, e.data(), stride);
                }
                // One guard lies before the first row and one after each row. With 12 output bytes
                // and 2 rows the stride is 28 and the buffer 72 bytes: rows start at 16 and 44,
                // guards at 0, 28 and 56.
                std::vector<std::uint8_t> out(out_stride * count + guard, 0xAB);
                k.run_rows(ext.data(), stride, count, out.data() + guard, out_stride);
                const std::vector<std::uint8_t> untouched(guard, 0xAB);
                ASSERT_TRUE(std::equal(untouched.begin(), untouched.end(), out.begin()));
                for (std::size_t y = 0; y < count; ++y) {
                    // Filled differently from out, so an output byte that both kernels skip is
                    // still reported.
                    std::vector<std::uint8_t> one(out_bytes, 0xCD);
                    k.run_one_lane(ext.data() + y * stride, one.data());
                    const auto* got = out.data() + guard + y * out_stride;
                    ASSERT_EQ(std::vector<std::uint8_t>(got, got + out_bytes), one)
                        << f.name() << " width " << c.width << " ratio " << c.ratio << " rows "
                        << count << " row " << y;
                    // The guard after row y is also the one in front of row y + 1, so this catches
                    // writes past the end of one row and before the start of the next.
                    ASSERT_TRUE(std::equal(untouched.begin(), untouched.end(), got + out_bytes))
                        << f.name() << " width " << c.width << ": written past row " << y;
                }
            }
        }
    }
    std::cout << "ran on " << vector_width_name(vectors) << " registers\n";
}

INSTANTIATE_TEST_SUITE_P(CentredRowResize, RowGroups,
                         ::testing::Values(VectorWidth::baseline, VectorWidth::avx2,
                                           VectorWidth::avx512),
                         [](const ::testing::TestParamInfo<VectorWidth>& info) {
                             // Test names may hold only letters, digits and underscores, and must
                             // differ within the suite, so each width gets a fixed word; baseline
                             // takes the default branch.
                             switch (info.param) {
                                 case VectorWidth::avx2:
                                     return std::string("AVX2");
                                 case VectorWidth::avx512:
                                     return std::string("AVX512");
                                 default:
                                     return std::string("Baseline");
                             }
                         });

// Asking for the widest registers runs the widest this processor has.
TEST(CentredRowResize, TheWidestIsTheWidestThisProcessorHas) {
    const CentredRowResize k = resize_of(kCases[3], test::all_formats()[0]);
    // The widest set is asked about first, because a processor with AVX-512 has AVX2 as well and
    // would otherwise stop at the narrower answer.
    const VectorWidth expected = has_vectors(VectorWidth::avx512) ? VectorWidth::avx512
                                 : has_vectors(VectorWidth::avx2) ? VectorWidth::avx2
                                                                  : VectorWidth::baseline;
    EXPECT_EQ(k.vectors(), expected);
    std::cout << "the widest here: " << vector_width_name(k.vectors()) << "\n";
}

}  // namespace
}  // namespace trelmo
