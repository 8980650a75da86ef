// Views from layers: the same scene as a depth map gives the same views, uncovered pixels are
// counted and filled, and layers that do not fit together are refused.
#include "views/layer_views.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "support/pixel_test_util.h"
#include "view_scene.h"

namespace trelmo {
namespace {

using test::kL8;
using test::kRGB8;
using test::kRGBA8;

constexpr std::size_t kW = 64;
constexpr std::size_t kH = 10;
constexpr std::size_t kLeft = 24, kRight = 37, kTop = 3, kBottom = 8;

// An opaque far plane whose colour changes from row to row only, and a textured near square.
struct TwoPlanes {
    Image far{kW, kH, kRGB8};
    Image square = test::random_image(kW, kH, kRGB8, 21);
    Image picture{kW, kH, kRGB8};
    Image map{kW, kH, kL8, Color{51, 0, 0, 0}};
    Image far_layer{kW, kH, kRGBA8};
    Image near_layer{kW, kH, kRGBA8, Color{0, 0, 0, 0}};

    TwoPlanes() {
        for (std::size_t y = 0; y < kH; ++y) {
            for (std::size_t x = 0; x < kW; ++x) {
                const Color c{static_cast<std::uint16_t>(20 + 20 * y),
                              static_cast<std::uint16_t>(200 - 15 * y), 90, 255};
                const bool inside = x >= kLeft && x < kRight && y >= kTop && y < kBottom;
                for (std::size_t ch = 0; ch < 3; ++ch) {
                    far.row(y)[x * 3 + ch] = static_cast<std::uint8_t>(c[ch]);
                    far_layer.row(y)[x * 4 + ch] = static_cast<std::uint8_t>(c[ch]);
                    const std::uint8_t s = square.row(y)[x * 3 + ch];
                    picture.row(y)[x * 3 + ch] = inside ? s : static_cast<std::uint8_t>(c[ch]);
                    if (inside) {
                        near_layer.row(y)[x * 4 + ch] = s;
                    }
                }
                far_layer.row(y)[x * 4 + 3] = 255;
                if (inside) {
                    near_layer.row(y)[x * 4 + 3] = 255;
                    map.row(y)[x] = 255;
                }
            }
        }
    }
};

// True when view pixel (x, y) shows what the picture does not: the far plane behind the
// square (taken a pixel wider all round, as a depth map's edges may be widened) where the
// square has moved away, or the ring of a pixel round the square, which the depth map's
// widening may move with the square or leave with the plane (and the pixel inside it whose
// filter taps reach it).
bool uncovered(std::size_t x, std::size_t y, double far_shift, double near_shift) {
    if (y + 1 < kTop || y > kBottom) {
        return false;
    }
    const double lo = static_cast<double>(kLeft) - 1.5;
    const double hi = static_cast<double>(kRight) + 0.5;
    const double on_far = static_cast<double>(x) - far_shift;
    const double on_near = static_cast<double>(x) - near_shift;
    const bool ring = (on_near >= lo && on_near < static_cast<double>(kLeft) + 1.5) ||
                      (on_near >= static_cast<double>(kRight) - 2.5 && on_near < hi);
    return ring || (on_far >= lo && on_far <= hi && !(on_near >= lo && on_near < hi));
}

TEST(LayerViews, TwoLayersGiveTheViewsOfTheSameSceneAsADepthMap) {
    for (const double parallax : {20.0, 17.3}) {
        const TwoPlanes scene;
        ViewShift s;
        s.views = 4;
        s.parallax = parallax;
        s.focus = 0.5;
        test::TempDir dir_depth;
        test::TempDir dir_layers;
        const auto by_depth = test::depth_views(dir_depth, scene.picture, scene.map, s);
        const auto by_layers = test::layer_views(
            dir_layers, {{scene.far_layer, test::map_depth(51, 255)}, {scene.near_layer, 1.0}}, s);
        for (std::size_t i = 0; i < s.views; ++i) {
            const double far_shift = s.shift(i + 1, test::map_depth(51, 255));
            const double near_shift = s.shift(i + 1, 1.0);
            for (std::size_t y = 0; y < kH; ++y) {
                for (std::size_t x = 0; x < kW; ++x) {
                    if (uncovered(x, y, far_shift, near_shift)) {
                        continue;
                    }
                    for (int c = 0; c < 3; ++c) {
                        ASSERT_LE(std::abs(test::sample(by_depth[i], x, y, c) -
                                           test::sample(by_layers[i], x, y, c)),
                                  1)
                            << "view " << i + 1 << " x " << x << " y " << y << " PX " << parallax;
                    }
                }
            }
        }
    }
}

TEST(LayerViews, PixelsThatNoLayerCoversAreFilledAndCountedInAWarning) {
    // One layer: a 10 px wide opaque band over transparency, at the focus in view 2 only.
    Image band(40, 2, kRGBA8, Color{0, 0, 0, 0});
    for (std::size_t y = 0; y < 2; ++y) {
        for (std::size_t x = 15; x < 25; ++x) {
            band.row(y)[x * 4 + 0] = 200;
            band.row(y)[x * 4 + 3] = 255;
        }
    }
    ViewShift s;
    s.views = 2;
    s.parallax = 4.0;
    s.focus = 0.5;
    std::vector<std::string> warnings;
    ViewMessages m;
    m.warning = [&](const std::string& w) { warnings.push_back(w); };
    test::TempDir dir;
    const auto views = test::layer_views(dir, {{band, 0.5}}, s, m);
    ASSERT_EQ(warnings.size(), 1u);
    // 30 transparent pixels per row, 2 rows, 2 views.
    EXPECT_EQ(warnings[0].rfind("120 pixels", 0), 0u) << warnings[0];
    // Filled from the band: nothing is left black.
    for (const Image& v : views) {
        for (std::size_t x = 0; x < 40; ++x) {
            EXPECT_EQ(test::pixel_at(v, x, 0), (std::vector<int>{200, 0, 0})) << x;
        }
    }
}

TEST(LayerViews, RowsAndLayersThatNoLayerCoversAreFilledAndCountedToo) {
    // A layer whose middle row is transparent everywhere, and a layer transparent everywhere:
    // such rows have no far side; they show the layer's own colour and count as uncovered.
    Image rows(40, 3, kRGBA8, Color{10, 20, 30, 0});
    for (const std::size_t y : {0u, 2u}) {
        for (std::size_t x = 0; x < 40; ++x) {
            rows.row(y)[x * 4 + 0] = 200;
            rows.row(y)[x * 4 + 3] = 255;
        }
    }
    const Image clear(40, 3, kRGBA8, Color{10, 20, 30, 0});
    ViewShift s;
    s.views = 2;
    s.parallax = 0.0;
    struct Case {
        const Image* layer;
        const char* count;
        std::vector<std::size_t> uncovered_rows;
    };
    for (const Case& c : {Case{&rows, "80 pixels", {1}}, Case{&clear, "240 pixels", {0, 1, 2}}}) {
        std::vector<std::string> warnings;
        ViewMessages m;
        m.warning = [&](const std::string& w) { warnings.push_back(w); };
        test::TempDir dir;
        const auto views = test::layer_views(dir, {{*c.layer, 0.5}}, s, m);
        ASSERT_EQ(warnings.size(), 1u) << c.count;
        EXPECT_EQ(warnings[0].rfind(c.count, 0), 0u) << warnings[0];
        for (const Image& v : views) {
            for (const std::size_t y : c.uncovered_rows) {
                for (std::size_t x = 0; x < 40; ++x) {
                    EXPECT_EQ(test::pixel_at(v, x, y), (std::vector<int>{10, 20, 30})) << x;
                }
            }
        }
    }
}

TEST(LayerViews, HalfTransparentLayersAreCompositedFarToNear) {
    // A far opaque grey layer at depth 0 and a red layer of half alpha at depth 1, listed
    // near first: the order comes from the depths. At the focus (both still, F = 0 with no
    // parallax) red half over grey 100 gives (100 + 200) / 2 = 150 in red, 50 in the others.
    const Image grey(8, 2, kRGBA8, Color{100, 100, 100, 255});
    const Image red(8, 2, kRGBA8, Color{200, 0, 0, 128});
    ViewShift s;
    s.views = 2;
    s.parallax = 0.0;
    test::TempDir dir;
    const auto views = test::layer_views(dir, {{red, 1.0}, {grey, 0.0}}, s);
    const std::vector<int> px = test::pixel_at(views[0], 3, 1);
    EXPECT_NEAR(px[0], 100 + (200 - 100) * 128 / 255, 1);
    EXPECT_NEAR(px[1], 100 * 127 / 255, 1);
}

TEST(LayerViews, LayersOfDifferentSizesAreRefused) {
    test::TempDir dir;
    write_image(dir.file("a.png"), Image(10, 5, kRGBA8, Color{}), WriteOptions{});
    write_image(dir.file("b.png"), Image(10, 6, kRGBA8, Color{}), WriteOptions{});
    std::vector<LayerEntry> layers(2);
    layers[0].file = dir.file("a.png");
    layers[0].depth = 0.0;
    layers[1].file = dir.file("b.png");
    layers[1].depth = 1.0;
    const std::string e = test::error_of([&] { layer_size(layers); });
    EXPECT_NE(e.find("b.png"), std::string::npos) << e;
    EXPECT_NE(e.find("10 x 6"), std::string::npos) << e;
}

}  // namespace
}  // namespace trelmo
