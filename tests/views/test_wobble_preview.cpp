// The live preview's reduced scene, read with the view maker's own readers: a map of another
// size is taken at the picture's size with the views' note, a colour map with their warning,
// and the reduced depths are the map's at the nearest pixel.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "imaging/codecs/codec.h"
#include "support/test_support.h"
#include "views/wobble_preview.h"

namespace trelmo {
namespace {

const PixelFormat kRGB8{ColorType::RGB, 8};
const PixelFormat kGrey8{ColorType::L, 8};

// A map whose left half is near (255) and right half far (64).
Image half_near_map(std::size_t w, std::size_t h, PixelFormat format) {
    Image map(w, h, format);
    const std::size_t bpp = format.bytes_per_pixel();
    for (std::size_t y = 0; y < h; ++y) {
        for (std::size_t x = 0; x < w; ++x) {
            for (std::size_t c = 0; c < bpp; ++c) {
                map.row(y)[x * bpp + c] = x < w / 2 ? 255 : 64;
            }
        }
    }
    return map;
}

TEST(WobblePreview, TheSceneIsReadAsTheViewsReadTheirInputs) {
    test::TempDir dir;
    write_image(dir.file("photo.png"), Image(400, 200, kRGB8, Color{90, 120, 150, 0}),
                WriteOptions{});
    struct Case {
        std::string name;
        Image map;
        std::string told;  // a part of the note or warning the views give
    };
    const std::vector<Case> cases = {
        {"half size", half_near_map(200, 100, kGrey8), "200 x 100"},
        {"colour", half_near_map(400, 200, kRGB8), "colour"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write_image(dir.file("depth.png"), c.map, WriteOptions{});
        std::vector<std::string> told;
        ViewMessages messages;
        messages.note = [&](const std::string& s) { told.push_back(s); };
        messages.warning = [&](const std::string& s) { told.push_back(s); };
        const WobbleScene scene =
            reduce_scene(dir.file("photo.png"), dir.file("depth.png"), false, 100, messages);
        ASSERT_EQ(scene.width(), 100u);
        ASSERT_EQ(scene.height(), 50u);
        EXPECT_EQ(scene.full_width, 400u);
        ASSERT_EQ(told.size(), 1u);
        EXPECT_NE(told.front().find(c.told), std::string::npos) << told.front();
        for (std::size_t x = 0; x < 100; ++x) {
            EXPECT_NEAR(scene.depths[25 * 100 + x], x < 50 ? 1.0f : 64.0f / 255.0f, 1e-3f) << x;
        }
    }
}

}  // namespace
}  // namespace trelmo
