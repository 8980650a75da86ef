// The row-by-row bicubic resize gives exactly the pixels of resizing the whole image, for
// every pixel format, reductions and enlargements in either direction, and the special cases
// (same size, one dimension kept, an empty target).
#include <gtest/gtest.h>

#include "base/error.h"
#include "imaging/image_ops.h"
#include "imaging/streaming_resize.h"
#include "support/test_support.h"

namespace trelmo {
namespace {

Image streamed(const Image& in, std::size_t w, std::size_t h) {
    StreamingResize resize(in.width(), in.height(), in.format(), w, h);
    for (std::size_t y = 0; y < in.height(); ++y) {
        EXPECT_FALSE(resize.complete());
        resize.push_row(in.row(y));
    }
    EXPECT_TRUE(resize.complete());
    return resize.take();
}

TEST(StreamingResize, EqualsTheWholeImageResize) {
    struct Size {
        std::size_t in_w, in_h, out_w, out_h;
    };
    const std::vector<Size> sizes = {
        {200, 150, 49, 425},  // the sequence fit: fewer columns, more rows
        {200, 150, 49, 31},   // both smaller
        {37, 23, 111, 70},    // both larger
        {64, 300, 64, 17},    // columns only, a strong reduction
        {64, 30, 21, 30},     // rows only
        {31, 19, 31, 19},     // the same size
        {1, 1, 5, 7},         // one pixel
        {9, 1, 3, 4},         // one row
        {5, 40, 3, 1},        // to one row
        {13, 11, 0, 4},       // no width
    };
    std::uint32_t seed = 70;
    for (PixelFormat f : test::formats_with_cmyk()) {
        for (const Size& s : sizes) {
            SCOPED_TRACE(f.name() + " " + std::to_string(s.in_w) + "x" + std::to_string(s.in_h) +
                         " to " + std::to_string(s.out_w) + "x" + std::to_string(s.out_h));
            const Image in = test::random_image(s.in_w, s.in_h, f, seed++);
            EXPECT_TRUE(streamed(in, s.out_w, s.out_h) == resize_bicubic(in, s.out_w, s.out_h));
        }
    }
}

TEST(StreamingResize, RefusesRowsBeyondTheImageAndAnEarlyTake) {
    const Image in = test::random_image(8, 3, PixelFormat{ColorType::RGB, 8}, 1);
    StreamingResize resize(8, 3, in.format(), 4, 9);
    resize.push_row(in.row(0));
    EXPECT_THROW(resize.take(), Error);
    resize.push_row(in.row(1));
    resize.push_row(in.row(2));
    EXPECT_THROW(resize.push_row(in.row(0)), Error);
    EXPECT_EQ(resize.take(), resize_bicubic(in, 4, 9));
}

}  // namespace
}  // namespace trelmo
