// Image operations: crop, paste with conversion and clipping, resizes, mirror.
#include <gtest/gtest.h>

#include <cstring>

#include "imaging/bicubic.h"
#include "imaging/image_ops.h"
#include "support/test_support.h"

namespace trelmo {
namespace {

// Checks the image operations pixel by pixel against values worked by hand, and against each other
// where two routes must agree. Small helpers turn images into integer vectors and back, so 8-bit
// and 16-bit results are compared in the same way. Random images serve where position matters,
// constant ones where only the conversion or the sum of weights does.
const PixelFormat L8{ColorType::L, 8};
const PixelFormat LA8{ColorType::LA, 8};
const PixelFormat RGB8{ColorType::RGB, 8};
const PixelFormat RGBA8{ColorType::RGBA, 8};
const PixelFormat L16{ColorType::L, 16};
const PixelFormat RGB16{ColorType::RGB, 16};
const PixelFormat RGBA16{ColorType::RGBA, 16};

// One pixel's samples as integers, whatever the depth.
std::vector<int> pixel(const Image& im, std::size_t x, std::size_t y) {
    std::vector<int> v;
    const int c = im.format().channels();
    for (int i = 0; i < c; ++i) {
        if (im.format().bits == 16) {
            // row() gives bytes, so 16-bit samples need the cast before indexing; x * c + i then
            // counts samples, not bytes.
            v.push_back(reinterpret_cast<const std::uint16_t*>(im.row(y))[x * c + i]);
        } else {
            v.push_back(im.row(y)[x * c + i]);
        }
    }
    return v;
}

// Samples must lie in 0 to 255, since the cast keeps only the low 8 bits.
Image row_image(const std::vector<int>& samples) {
    Image im(samples.size(), 1, L8);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        im.row(0)[i] = static_cast<std::uint8_t>(samples[i]);
    }
    return im;
}

// Reads the first channel alone, which is the whole pixel for the L8 images made by row_image.
std::vector<int> row_of(const Image& im, std::size_t y = 0) {
    std::vector<int> v;
    for (std::size_t x = 0; x < im.width(); ++x) {
        v.push_back(pixel(im, x, y)[0]);
    }
    return v;
}

TEST(Paste, ConvertsToTheDestinationFormat) {
    struct Case {
        PixelFormat src;
        Color src_colour;
        PixelFormat dst;
        std::vector<int> expected;
    };
    // Grey weights add up to 1000 and the 500 rounds to nearest: 200, 100, 50 gives 124700 / 1000
    // = 124. Widening multiplies by 257 so that 255 reaches 65535 exactly. Alpha that the
    // destination cannot hold is dropped without blending.
    const std::vector<Case> cases = {
        {L8, {77, 0, 0, 0}, RGB8, {77, 77, 77}},
        {L8, {77, 0, 0, 0}, RGBA8, {77, 77, 77, 255}},
        {RGB8, {200, 100, 50, 0}, L8, {(299 * 200 + 587 * 100 + 114 * 50 + 500) / 1000}},
        {RGBA8, {10, 20, 30, 40}, RGB8, {10, 20, 30}},
        {RGBA8, {10, 20, 30, 40}, LA8, {(299 * 10 + 587 * 20 + 114 * 30 + 500) / 1000, 40}},
        {RGB8, {1, 2, 3, 0}, RGBA8, {1, 2, 3, 255}},
        {RGB16, {65535, 32768, 257, 0}, RGB8, {255, (32768 * 255 + 32767) / 65535, 1}},
        {RGB8, {255, 128, 1, 0}, RGB16, {65535, 128 * 257, 257}},
        {L8, {9, 0, 0, 0}, RGBA16, {9 * 257, 9 * 257, 9 * 257, 65535}},
        {RGBA16,
         {1000, 2000, 3000, 4000},
         L16,
         {(299 * 1000 + 587 * 2000 + 114 * 3000 + 500) / 1000}},
    };
    for (const Case& c : cases) {
        Image dst(2, 1, c.dst, black(c.dst));
        Image src(1, 1, c.src, c.src_colour);
        paste(dst, src, 1, 0);
        EXPECT_EQ(pixel(dst, 1, 0), c.expected) << c.src.name() << " -> " << c.dst.name();
        // The paste starts at column 1, so column 0 must still be the black it was filled with,
        // alpha included.
        EXPECT_EQ(pixel(dst, 0, 0), pixel(Image(1, 1, c.dst, black(c.dst)), 0, 0));
    }
}

TEST(Paste, CmykMeetsTheOtherFormatsKeepingBlackAndWhite) {
    const PixelFormat CMYK8{ColorType::CMYK, 8};
    const PixelFormat CMYK16{ColorType::CMYK, 16};
    struct Case {
        PixelFormat src;
        Color src_colour;
        PixelFormat dst;
        std::vector<int> expected;
    };
    // The ink formula divides by the brightest channel, which is 0 for black, so black needs its
    // own result of K alone. For 200, 100, 50 the magenta is 100 * 255 / 200 = 127.5, rounded up
    // to 128. The grey of a CMYK colour is expected from its already rounded RGB values.
    const std::vector<Case> cases = {
        {CMYK8, black(CMYK8), RGB8, {0, 0, 0}},              // K alone is black
        {CMYK8, white(CMYK8), RGBA8, {255, 255, 255, 255}},  // no ink is white
        {RGB8, {0, 0, 0, 0}, CMYK8, {0, 0, 0, 255}},         // black is K alone
        {RGB8, {255, 255, 255, 0}, CMYK8, {0, 0, 0, 0}},
        {L8, {0, 0, 0, 0}, CMYK8, {0, 0, 0, 255}},
        {LA8, {55, 9, 0, 0}, CMYK8, {0, 0, 0, 200}},  // grey is black ink alone; alpha dropped
        // (255 - ink) * (255 - K) / 255, rounded: 155 * 215 / 255 = 130.7, 255 * 215 / 255.
        {CMYK8, {100, 0, 255, 40}, RGB8, {131, 215, 0}},
        {CMYK8, {100, 0, 255, 40}, L8, {(299 * 131 + 587 * 215 + 500) / 1000}},
        // K = 255 - 200; each ink (200 - colour) / 200 of the full amount, rounded.
        {RGB8, {200, 100, 50, 0}, CMYK8, {0, 128, 191, 55}},
        {CMYK16, {65535, 0, 257, 65535}, CMYK8, {255, 0, 1, 255}},
        {CMYK8, {1, 2, 3, 4}, CMYK16, {257, 514, 771, 1028}},
    };
    for (const Case& c : cases) {
        Image dst(1, 1, c.dst, white(c.dst));
        paste(dst, Image(1, 1, c.src, c.src_colour), 0, 0);
        EXPECT_EQ(pixel(dst, 0, 0), c.expected) << c.src.name() << " -> " << c.dst.name();
    }
}

TEST(Paste, CopiesOnlyWhatFallsInsideAndReplacesAlpha) {
    const Image src = test::random_image(4, 3, RGBA8, 7);
    struct Case {
        std::int64_t x, y;
    };
    // The offsets cover overlap at opposite corners, full containment, two complete misses and a
    // single visible row. At -2, -1 the source pixel 2, 1 lands on 0, 0; at 1, -2 only source row
    // 2 is left.
    for (const Case c :
         {Case{-2, -1}, Case{3, 1}, Case{0, 0}, Case{-10, 0}, Case{5, 5}, Case{1, -2}}) {
        Image dst(5, 4, RGBA8, Color{1, 2, 3, 4});
        paste(dst, src, c.x, c.y);
        for (std::int64_t y = 0; y < 4; ++y) {
            for (std::int64_t x = 0; x < 5; ++x) {
                // Signed arithmetic matters: left of or above the source these go negative, where
                // an unsigned type would wrap to a huge index.
                const std::int64_t sx = x - c.x, sy = y - c.y;
                const bool inside = sx >= 0 && sx < 4 && sy >= 0 && sy < 3;
                const auto got =
                    pixel(dst, static_cast<std::size_t>(x), static_cast<std::size_t>(y));
                const auto want =
                    inside ? pixel(src, static_cast<std::size_t>(sx), static_cast<std::size_t>(sy))
                           : std::vector<int>{1, 2, 3, 4};
                ASSERT_EQ(got, want)
                    << "paste at " << c.x << "," << c.y << " pixel " << x << "," << y;
            }
        }
    }
}

TEST(Paste, EmptyImagesPasteNothing) {
    Image dst(3, 3, RGB8, white(RGB8));
    const Image before = dst;
    paste(dst, Image(0, 3, RGB8), 0, 0);
    paste(dst, Image(3, 0, RGB8), 0, 0);
    EXPECT_EQ(dst, before);
}

TEST(Crop, TakesTheBoxWithRightAndBottomExclusive) {
    const Image im = test::random_image(6, 5, RGB16, 3);
    const Image c = crop(im, Box{2, 1, 5, 3});
    ASSERT_EQ(c.width(), 3u);
    ASSERT_EQ(c.height(), 2u);
    EXPECT_EQ(pixel(c, 0, 0), pixel(im, 2, 1));
    EXPECT_EQ(pixel(c, 2, 1), pixel(im, 4, 2));
    // The box starts one column left of the image, so that column comes out as zeros and the
    // image's column 0 moves to column 1.
    const Image outside = crop(im, Box{-1, 0, 1, 1});
    EXPECT_EQ(pixel(outside, 0, 0), (std::vector<int>{0, 0, 0}));
    EXPECT_EQ(pixel(outside, 1, 0), pixel(im, 0, 0));
}

TEST(ResizeNearest, WidensOneColumnIntoAStrip) {
    const Image col = test::random_image(1, 4, RGBA8, 11);
    const Image strip = resize_nearest(col, 5, 4);
    for (std::size_t y = 0; y < 4; ++y) {
        for (std::size_t x = 0; x < 5; ++x) {
            ASSERT_EQ(pixel(strip, x, y), pixel(col, 0, y));
        }
    }
    const Image halved = resize_nearest(row_image({1, 2, 3, 4}), 2, 1);
    // Output centres fall at (x + 0.5) * 2, that is 1 and 3, and the samples there are 2 and 4.
    // Picking by left edges would give 1 and 3.
    EXPECT_EQ(row_of(halved), (std::vector<int>{2, 4}));
}

// At equal sizes every output centre lies on a sample, where the filter is 1, and it is 0 at other
// whole distances, so not even rounding may change a value.
TEST(ResizeBicubic, SameSizeIsAnExactCopy) {
    for (PixelFormat f : test::all_formats()) {
        const Image im = test::random_image(7, 5, f, 5);
        EXPECT_EQ(resize_bicubic(im, 7, 5), im) << f.name();
    }
}

TEST(ResizeBicubic, GivesExactlyTheSizeAsked) {
    const Image im = test::random_image(13, 4, RGB8, 2);
    for (std::size_t w : {1u, 2u, 6u, 12u, 14u, 27u, 100u}) {
        const Image out = resize_bicubic(im, w, 4);
        EXPECT_EQ(out.width(), w);
        EXPECT_EQ(out.height(), 4u);
    }
    const Image both = resize_bicubic(im, 5, 9);
    EXPECT_EQ(both.width(), 5u);
    EXPECT_EQ(both.height(), 9u);
}

TEST(ResizeBicubic, RowsAreResampledIndependently) {
    const Image im = test::random_image(20, 6, RGBA16, 9);
    const Image out = resize_bicubic(im, 13, 6);
    for (std::size_t y = 0; y < 6; ++y) {
        const Image one_row = resize_bicubic(
            crop(im, Box{0, static_cast<std::int64_t>(y), 20, static_cast<std::int64_t>(y) + 1}),
            13, 1);
        // Height stays 6, so a difference here means that one row's result depends on its
        // neighbours or its position.
        EXPECT_EQ(0, std::memcmp(one_row.row(0), out.row(y), out.row_bytes())) << "row " << y;
    }
}

TEST(ResizeBicubic, ConstantRowStaysConstantAtAnyRatio) {
    for (std::size_t w : {3u, 7u, 10u, 11u, 19u, 40u}) {
        // The samples at 65535 and 0 sit on the limits of the range, so an error in the weight sum
        // or the rounding could push them out of it.
        const Image out = resize_bicubic(Image(10, 2, RGB16, Color{1234, 65535, 0, 0}), w, 2);
        for (std::size_t x = 0; x < w; ++x) {
            ASSERT_EQ(pixel(out, x, 1), (std::vector<int>{1234, 65535, 0})) << "width " << w;
        }
    }
}

// Worked from the filter's definition: 4 samples to 6 (scale 1.5, fs 1, support 2).
// Output 0 is centred at 1/3 and takes samples 0 and 1 with K(1/6) = 0.9375 and
// K(7/6) = -0.05787; (0.9375 * 10 - 0.05787 * 50) / 0.87963 = 7.37.
TEST(ResizeBicubic, EnlargementFollowsTheFilter) {
    // Output 3 is centred at 3.5 / 1.5 - 0.5 = 1.833 and takes all four samples with weights
    // -0.0116, 0.1319, 0.9375 and -0.0579. These already sum to 1 and give 187.04.
    const Image out = resize_bicubic(row_image({10, 50, 200, 120}), 6, 1);
    EXPECT_EQ(row_of(out), (std::vector<int>{7, 20, 71, 187, 166, 115}));
}

// 6 samples to 3 (scale 0.5, fs 2, support 4): output 0 at c = 1 takes samples 0..4 with
// K(-0.25), K(0.25), K(0.75), K(1.25), K(1.75), giving 47.24.
TEST(ResizeBicubic, ReductionFollowsTheFilter) {
    // Output 1 is centred at 2.5 and takes all six samples with K(1.25), K(0.75), K(0.25) and
    // their mirror. The weighted sum 288.59 divided by the weight sum 2.047 gives 140.99.
    const Image out = resize_bicubic(row_image({10, 50, 200, 120, 30, 90}), 3, 1);
    EXPECT_EQ(row_of(out), (std::vector<int>{47, 141, 62}));
}

TEST(ResizeBicubic, TwoDimensionalResizeIsRowsThenColumns) {
    const Image im = test::random_image(9, 8, RGB8, 4);
    // The intermediate image is RGB8, so equality also fixes the rounding to 8 bits between the
    // two passes, not just their order.
    const Image rows_first = resize_bicubic(resize_bicubic(im, 4, 8), 4, 3);
    EXPECT_EQ(resize_bicubic(im, 4, 3), rows_first);
}

TEST(Bicubic, WeightsOfEveryPositionSumToOne) {
    for (auto [in, out] :
         {std::pair{10u, 3u}, std::pair{3u, 10u}, std::pair{1u, 5u}, std::pair{330u, 317u}}) {
        const ResampleWeights w = bicubic_weights(in, out);
        for (std::size_t x = 0; x < out; ++x) {
            float sum = 0;
            for (std::size_t k = 0; k < w.taps; ++k) {
                // The weights form one flat array with w.taps entries per output position, so
                // those of x start at x * w.taps.
                sum += w.weights[x * w.taps + k];
            }
            ASSERT_NEAR(sum, 1.0f, 1e-5f);
            // Every position reads w.taps samples from w.first[x] on, so this bound keeps the
            // reads inside the input. With one input sample it forces a single tap.
            ASSERT_LE(w.first[x] + w.taps, in);
        }
    }
}

TEST(Mirror, ReversesEveryRow) {
    // Two 16-bit channels show that grey and alpha keep their order within a pixel, which
    // reversing bytes or samples would break.
    const Image im = test::random_image(5, 2, PixelFormat{ColorType::LA, 16}, 8);
    const Image m = mirror(im);
    for (std::size_t x = 0; x < 5; ++x) {
        EXPECT_EQ(pixel(m, x, 1), pixel(im, 4 - x, 1));
    }
    EXPECT_EQ(mirror(m), im);
}

}  // namespace
}  // namespace trelmo
