// The Image type: allocation, filling, reshaping, black and white.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>

#include "base/error.h"
#include "imaging/image.h"
#include "support/test_support.h"

namespace trelmo {
namespace {

// Checks the size arithmetic and byte contents of Image, mostly by comparing raw memory, so a
// change in sample layout shows up here. The first test needs formats whose white is 0xFF in every
// byte; CMYK white, which is no ink, would fail it.
TEST(Image, FilledImageHoldsTheColourInEveryPixel) {
    for (PixelFormat f : test::all_formats()) {
        Image im(5, 3, f, white(f));
        for (std::size_t y = 0; y < im.height(); ++y) {
            for (std::size_t i = 0; i < im.row_bytes(); ++i) {
                ASSERT_EQ(im.row(y)[i], 0xFF) << f.name();
            }
        }
    }
}

TEST(Image, BlackIsZeroWithOpaqueAlpha) {
    EXPECT_EQ(black(PixelFormat{ColorType::RGBA, 8}), (Color{0, 0, 0, 255}));
    EXPECT_EQ(black(PixelFormat{ColorType::LA, 16})[1], 65535);
    EXPECT_EQ(black(PixelFormat{ColorType::RGB, 8})[0], 0);
}

TEST(Image, ZeroSizedImagesAreValid) {
    Image im(0, 7, PixelFormat{});
    EXPECT_TRUE(im.empty());
    EXPECT_EQ(im.byte_size(), 0u);
    Image copy = im;
    EXPECT_EQ(copy, im);
}

TEST(Image, SizeWhoseByteCountOverflowsIsAnError) {
    const std::size_t huge = std::numeric_limits<std::size_t>::max() / 2;
    // huge * huge wraps round to 1, so an unchecked product would allocate a single pixel. In the
    // next case only the factor of 8 bytes per pixel overflows.
    EXPECT_THROW(Image(huge, huge, PixelFormat{}), Error);
    EXPECT_THROW(Image(huge, 1, PixelFormat{ColorType::RGBA, 16}), Error);
}

TEST(Image, ReshapeKeepsTheLeadingBytes) {
    Image im = test::random_image(4, 4, PixelFormat{}, 1);
    const Image before = im;
    im.reshape(2, 4);
    EXPECT_EQ(0, std::memcmp(im.data(), before.data(), im.byte_size()));
    im.reshape(8, 4);
    EXPECT_EQ(im.width(), 8u);
    // Only the 24 bytes that survived the shrink to 2 x 4 are compared; what growing adds is left
    // open.
    EXPECT_EQ(0, std::memcmp(im.data(), before.data(), 2 * 4 * 3));
}

}  // namespace
}  // namespace trelmo
