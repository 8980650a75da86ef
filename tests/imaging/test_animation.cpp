// The animation writer: a looping animated WebP whose frames come back with their size,
// order, colours (within the lossy encoder's error) and durations; bad frame lists and an
// unwritable target are refused with messages naming the file, and leave no file behind.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "base/error.h"
#include "imaging/codecs/animation.h"
#include "support/pixel_test_util.h"
#include "support/test_support.h"
#include "support/webp_animation.h"

namespace trelmo {
namespace {

TEST(Animation, FramesComeBackInOrderWithTheirColoursAndDurations) {
    test::TempDir dir;
    // One solid frame per pixel format, so every format goes through the conversion.
    const std::vector<std::pair<PixelFormat, Color>> frames_in = {
        {test::kRGB8, Color{200, 30, 40, 0}},
        {test::kL8, Color{128, 0, 0, 0}},
        {test::kRGBA8, Color{20, 180, 60, 10}},  // alpha is dropped
        {test::kRGB16, Color{65535, 65535, 0, 0}},
    };
    std::vector<Image> frames;
    for (const auto& [format, colour] : frames_in) {
        frames.emplace_back(64, 48, format, colour);
    }
    const std::string path = dir.file("sweep.webp");
    write_animation(path, frames, 80);
    const test::DecodedAnimation a = test::decode_animation(path);
    EXPECT_EQ(a.width, 64);
    EXPECT_EQ(a.height, 48);
    EXPECT_EQ(a.loops, 0);
    ASSERT_EQ(a.frames.size(), 4u);
    const int expected_rgb[4][3] = {{200, 30, 40}, {128, 128, 128}, {20, 180, 60}, {255, 255, 0}};
    for (std::size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(a.frames[i].timestamp, 80 * static_cast<int>(i + 1));
        const std::uint8_t* px = a.frames[i].rgba.data() + (24 * 64 + 32) * 4;
        for (int c = 0; c < 3; ++c) {
            EXPECT_NEAR(px[c], expected_rgb[i][c], 8) << "channel " << c;
        }
        EXPECT_EQ(px[3], 255);
    }
}

TEST(Animation, BadFramesAndTargetsAreRefused) {
    test::TempDir dir;
    const std::string path = dir.file("a.webp");
    const Image small(10, 10, test::kRGB8, Color{});
    struct Case {
        const char* what;
        std::vector<Image> frames;
        int ms;
        std::string target;
        const char* expected;
    };
    const std::vector<Case> cases = {
        {"no frames", {}, 80, path, "at least one frame"},
        {"frames of two sizes",
         {small, Image(11, 10, test::kRGB8, Color{})},
         80,
         path,
         "not all of one size"},
        {"an empty frame", {Image(0, 10, test::kRGB8, Color{})}, 80, path, "no pixels"},
        {"a frame too wide", {Image(16384, 1, test::kL8, Color{})}, 80, path, "16383"},
        {"no duration", {small}, 0, path, "at least 1 ms"},
        {"a missing folder", {small}, 80, dir.file("none/a.webp"), "none/a.webp"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string msg = test::error_of([&] { write_animation(c.target, c.frames, c.ms); });
        EXPECT_NE(msg.find(c.expected), std::string::npos) << msg;
        EXPECT_NE(msg.find(c.target), std::string::npos) << msg;
    }
    EXPECT_TRUE(test::names_in(dir.path()).empty());
}

}  // namespace
}  // namespace trelmo
