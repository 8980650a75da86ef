// Views from a picture and its depth map, checked against views whose truth is known: still
// at the focus, an exact sub-pixel shift at another depth, a near square over a far plane
// with its edges and holes, bit depth, profile, orientation and alpha.
#include "views/depth_views.h"

#include <gtest/gtest.h>
#include <tiffio.h>

#include <cmath>
#include <string>
#include <vector>

#include "imaging/image_ops.h"
#include "support/codec_fixtures.h"
#include "support/pixel_test_util.h"
#include "view_scene.h"
#include "views/row_warp.h"
#include "views/view_shift.h"

namespace trelmo {
namespace {

using test::kL16;
using test::kL8;
using test::kRGB16;
using test::kRGB8;

ViewShift shift_of(std::size_t views, double parallax, double focus) {
    ViewShift s;
    s.views = views;
    s.parallax = parallax;
    s.focus = focus;
    return s;
}

TEST(DepthViews, APictureAtTheFocusDepthIsUnchangedInEveryView) {
    for (const PixelFormat f : {kRGB8, kRGB16, kL8}) {
        test::TempDir dir;
        const Image picture = test::random_image(41, 7, f, 3);
        const Image map(41, 7, kL8, Color{128, 0, 0, 0});
        const auto views =
            test::depth_views(dir, picture, map, shift_of(5, 40.0, test::map_depth(128, 255)));
        for (const Image& v : views) {
            EXPECT_TRUE(v == picture) << f.name();
        }
    }
}

TEST(DepthViews, NeighboursWhoseShiftsDifferByExactlyOnePixelLandOnOneSpot) {
    // Depths 80 and 64 of 255 with the focus at 16, in view 1 of 5 at a parallax of 31.875:
    // shifts 4 and 3, so pixels 3 and 4 both land on 7. The nearer (pixel 3) is seen there,
    // and no sample is left undefined (0 / 0 in the warp's position).
    ViewShift s = shift_of(5, 31.875, 16.0 / 255.0);
    std::vector<float> src(8);
    std::vector<float> depth(8);
    for (std::size_t x = 0; x < 8; ++x) {
        src[x] = 100.0f + static_cast<float>(x);
        depth[x] = (x < 4 ? 80.0f : 64.0f) / 255.0f;
    }
    std::vector<float> shift(8);
    std::vector<float> out(8, 0.0f);
    std::vector<float> z(8);
    warp_row(src.data(), depth.data(), 8, 1, static_cast<float>(s.coefficient(1)),
             static_cast<float>(s.focus), shift.data(), out.data(), z.data());
    for (std::size_t x = 0; x < 8; ++x) {
        EXPECT_FALSE(std::isnan(out[x]) || std::isnan(z[x])) << x;
    }
    EXPECT_EQ(out[7], 103.0f);
    EXPECT_EQ(z[7], depth[3]);
}

TEST(DepthViews, AConstantDepthMovesEveryViewByItsShiftExactly) {
    struct Case {
        double parallax;
        int tolerance;  // levels: 0 for whole-pixel shifts, rounding of floats for others
    };
    // Depth 1 with focus 0.5 and 5 views: shifts of 0.25, 0.125, 0, -0.125, -0.25 times PX.
    for (const Case c : {Case{8.0, 0}, Case{7.3, 1}, Case{2.6, 1}, Case{19.0, 1}}) {
        for (const PixelFormat f : {kRGB8, kRGB16}) {
            test::TempDir dir;
            const Image picture = test::random_image(50, 3, f, 11);
            const Image map(50, 3, kL16, Color{65535, 0, 0, 0});
            const ViewShift s = shift_of(5, c.parallax, 0.5);
            const auto views = test::depth_views(dir, picture, map, s);
            const double max = f.max_value();
            for (std::size_t i = 1; i <= 5; ++i) {
                const double shift = s.shift(i, 1.0);
                for (std::size_t y = 0; y < 3; ++y) {
                    for (int ch = 0; ch < 3; ++ch) {
                        const std::vector<double> ref = test::shifted_row(picture, y, ch, shift);
                        for (std::size_t x = 0; x < 50; ++x) {
                            const double want = std::round(std::clamp(ref[x], 0.0, max));
                            ASSERT_NEAR(test::sample(views[i - 1], x, y, ch), want, c.tolerance)
                                << "PX " << c.parallax << " view " << i << " x " << x << " "
                                << f.name();
                        }
                    }
                }
            }
        }
    }
}

// A far plane of one colour at depth 0.2 (the focus: it stays still) with a near square of
// another colour at depth 1.
struct SquareScene {
    static constexpr std::size_t kWidth = 64;
    static constexpr std::size_t kHeight = 9;
    static constexpr std::size_t kLeft = 26;
    static constexpr std::size_t kRight = 36;  // exclusive
    static constexpr std::size_t kTop = 2;
    static constexpr std::size_t kBottom = 7;  // exclusive
    const Color far{40, 90, 150, 0};
    const Color near{210, 40, 30, 0};
    Image picture{kWidth, kHeight, kRGB8, far};
    Image map{kWidth, kHeight, kL8, Color{51, 0, 0, 0}};

    SquareScene() {
        for (std::size_t y = kTop; y < kBottom; ++y) {
            for (std::size_t x = kLeft; x < kRight; ++x) {
                for (int c = 0; c < 3; ++c) {
                    picture.row(y)[x * 3 + static_cast<std::size_t>(c)] =
                        static_cast<std::uint8_t>(near[static_cast<std::size_t>(c)]);
                }
                map.row(y)[x] = 255;
            }
        }
    }
};

bool near_colour(const Image& v, std::size_t x, std::size_t y, const Color& c, int tolerance) {
    for (int ch = 0; ch < 3; ++ch) {
        if (std::abs(test::sample(v, x, y, ch) -
                     static_cast<int>(c[static_cast<std::size_t>(ch)])) > tolerance) {
            return false;
        }
    }
    return true;
}

TEST(DepthViews, ANearSquareLandsAtItsPredictedEdgesWithItsHolesFilledFromTheFarPlane) {
    for (const double parallax : {20.0, 21.0, 13.7}) {
        test::TempDir dir;
        const SquareScene scene;
        const double focus = test::map_depth(51, 255);
        const ViewShift s = shift_of(3, parallax, focus);
        const auto views = test::depth_views(dir, scene.picture, scene.map, s);
        for (std::size_t i = 1; i <= 3; ++i) {
            const double shift = s.shift(i, 1.0);
            // The square's colour edges, at the pixel boundaries kLeft - 0.5 and kRight - 0.5
            // of the picture, moved by the near shift.
            const double left = static_cast<double>(SquareScene::kLeft) - 0.5 + shift;
            const double right = static_cast<double>(SquareScene::kRight) - 0.5 + shift;
            for (std::size_t y = 0; y < SquareScene::kHeight; ++y) {
                const bool square_row = y >= SquareScene::kTop && y < SquareScene::kBottom;
                for (std::size_t x = 0; x < SquareScene::kWidth; ++x) {
                    const double cx = static_cast<double>(x);
                    if (!square_row || cx < left - 1.5 || cx > right + 1.5) {
                        // The far plane, the uncovered band beside the square included.
                        EXPECT_TRUE(near_colour(views[i - 1], x, y, scene.far, 1))
                            << "view " << i << " x " << x << " y " << y << " PX " << parallax;
                    } else if (cx > left + 1.5 && cx < right - 1.5) {
                        EXPECT_TRUE(near_colour(views[i - 1], x, y, scene.near, 1))
                            << "view " << i << " x " << x << " y " << y << " PX " << parallax;
                    }
                }
            }
            // Within half a pixel of each predicted edge the colour passes the middle.
            const std::size_t y = 4;
            const auto red = [&](std::size_t x) { return test::sample(views[i - 1], x, y, 0); };
            const int middle = (40 + 210) / 2;
            const auto below = static_cast<std::size_t>(std::floor(left - 0.5));
            const auto above = static_cast<std::size_t>(std::ceil(left + 0.5));
            EXPECT_LT(red(below), middle) << "view " << i;
            EXPECT_GT(red(above), middle) << "view " << i;
            EXPECT_GT(red(static_cast<std::size_t>(std::floor(right - 0.5))), middle);
            EXPECT_LT(red(static_cast<std::size_t>(std::ceil(right + 0.5))), middle);
        }
    }
}

TEST(DepthViews, TheMixedEdgePixelsGoWithTheNearObject) {
    // The square's edge pixels are half its colour, half the plane's, with the plane's depth
    // (the depth map's edge a pixel inside the picture's): they must move with the square,
    // leaving no ring of mixed colour where the plane is uncovered.
    test::TempDir dir;
    SquareScene scene;
    for (std::size_t y = SquareScene::kTop; y < SquareScene::kBottom; ++y) {
        for (const std::size_t x : {SquareScene::kLeft, SquareScene::kRight - 1}) {
            scene.map.row(y)[x] = 51;
            for (int c = 0; c < 3; ++c) {
                scene.picture.row(y)[x * 3 + static_cast<std::size_t>(c)] =
                    static_cast<std::uint8_t>((scene.near[static_cast<std::size_t>(c)] +
                                               scene.far[static_cast<std::size_t>(c)]) /
                                              2);
            }
        }
    }
    const ViewShift s = shift_of(3, 30.0, test::map_depth(51, 255));
    const auto views = test::depth_views(dir, scene.picture, scene.map, s);
    for (const std::size_t i : {std::size_t{1}, std::size_t{3}}) {
        const double shift = s.shift(i, 1.0);
        const double left = static_cast<double>(SquareScene::kLeft) - 0.5 + shift;
        const double right = static_cast<double>(SquareScene::kRight) - 0.5 + shift;
        for (std::size_t x = 0; x < SquareScene::kWidth; ++x) {
            const double cx = static_cast<double>(x);
            if (cx < left - 1.5 || cx > right + 1.5) {
                EXPECT_TRUE(near_colour(views[i - 1], x, 4, scene.far, 1))
                    << "view " << i << " x " << x;
            }
        }
    }
}

TEST(DepthViews, SixteenBitPicturesGiveSixteenBitViewsWithTheirProfileAndNoAlpha) {
    test::TempDir dir;
    const Image picture = test::random_image(30, 5, PixelFormat{ColorType::RGBA, 16}, 5);
    const std::vector<std::uint8_t> profile = test::icc_profile(false, 560);
    write_image(dir.file("picture.png"), picture, WriteOptions{72, 72, profile});
    write_image(dir.file("depth.png"), Image(30, 5, kL16, Color{40000, 0, 0, 0}), WriteOptions{});
    DepthViewsJob job;
    job.picture = dir.file("picture.png");
    job.depth_map = dir.file("depth.png");
    job.shift = shift_of(3, 6.0, 0.5);
    job.outputs = test::view_paths(dir, 3, "tif");
    make_depth_views(job, {});
    for (const std::string& p : job.outputs) {
        const DecodedImage v = read_image(p);
        EXPECT_EQ(v.image.format(), kRGB16) << p;
        EXPECT_EQ(v.icc_profile, profile) << p;
    }
    // The view that stays still (the middle one moves by 0) holds the picture's colours.
    Image rgb(30, 5, kRGB16);
    paste(rgb, picture, 0, 0);
    EXPECT_TRUE(read_image(job.outputs[1]).image == rgb);
}

TEST(DepthViews, APictureWithAnOrientationTagIsTurnedUprightFirst) {
    // Stored 6 x 20, orientation 6 (turned 90 degrees clockwise): upright 20 x 6.
    test::TempDir dir;
    const Image stored = test::random_image(6, 20, kRGB8, 8);
    write_image(dir.file("picture.tif"), stored, WriteOptions{});
    {
        TIFF* t = TIFFOpen(dir.file("picture.tif").c_str(), "r+");
        ASSERT_NE(t, nullptr);
        TIFFSetField(t, TIFFTAG_ORIENTATION, ORIENTATION_RIGHTTOP);
        TIFFRewriteDirectory(t);
        TIFFClose(t);
    }
    write_image(dir.file("depth.png"), Image(20, 6, kL8, Color{128, 0, 0, 0}), WriteOptions{});
    DepthViewsJob job;
    job.picture = dir.file("picture.tif");
    job.depth_map = dir.file("depth.png");
    job.shift = shift_of(2, 10.0, test::map_depth(128, 255));
    job.outputs = test::view_paths(dir, 2, "png");
    make_depth_views(job, {});
    EXPECT_TRUE(read_image(job.outputs[0]).image == read_image(dir.file("picture.tif")).image);
}

TEST(DepthViews, ALabPictureIsBroughtIntoSrgbAsItsRowsCome) {
    // A CIELab picture is streamed, its rows brought into sRGB: the views are those of the
    // picture read whole (into sRGB, with the sRGB profile).
    test::TempDir dir;
    const Image samples = test::random_image(30, 12, kRGB8, 21);
    {
        TIFF* t = TIFFOpen(dir.file("lab.tif").c_str(), "w");
        ASSERT_NE(t, nullptr);
        TIFFSetField(t, TIFFTAG_IMAGEWIDTH, 30);
        TIFFSetField(t, TIFFTAG_IMAGELENGTH, 12);
        TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 3);
        TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_CIELAB);
        TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, 4);
        for (std::uint32_t y = 0; y < 12; ++y) {
            TIFFWriteScanline(t, const_cast<std::uint8_t*>(samples.row(y)), y, 0);
        }
        TIFFClose(t);
    }
    const Image map = test::random_image(30, 12, kL8, 22);
    write_image(dir.file("depth.png"), map, WriteOptions{});
    DepthViewsJob job;
    job.picture = dir.file("lab.tif");
    job.depth_map = dir.file("depth.png");
    job.shift = shift_of(3, 5.0, 0.4);
    job.outputs = test::view_paths(dir, 3, "tif");
    make_depth_views(job, {});
    const DecodedImage whole = read_image(dir.file("lab.tif"));
    test::TempDir whole_dir;
    const auto expected = test::depth_views(whole_dir, whole.image, map, job.shift, 0);
    for (std::size_t v = 0; v < 3; ++v) {
        const DecodedImage made = read_image(job.outputs[v]);
        EXPECT_TRUE(made.image == expected[v]) << v;
        EXPECT_EQ(made.icc_profile, whole.icc_profile) << v;
    }
}

TEST(DepthViews, AMapOfAnotherSizeIsResizedByTheNearestPixelWithANote) {
    // A 10 x 3 map for a 40 x 6 picture: every map pixel covers 4 x 2 picture pixels. The
    // left half is at the focus, the right half near: no depth between the two is made.
    test::TempDir dir;
    Image map(10, 3, kL8, Color{0, 0, 0, 0});
    for (std::size_t y = 0; y < 3; ++y) {
        for (std::size_t x = 5; x < 10; ++x) {
            map.row(y)[x] = 255;
        }
    }
    std::vector<std::string> notes;
    ViewMessages m;
    m.note = [&](const std::string& n) { notes.push_back(n); };
    const Image picture = test::random_image(40, 6, kRGB8, 2);
    const auto views = test::depth_views(dir, picture, map, shift_of(3, 8.0, 0.0), 0, m);
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_NE(notes[0].find("nearest pixel"), std::string::npos) << notes[0];
    // View 1 moves the near half by 4 px right and leaves the far half still.
    for (std::size_t x = 0; x < 19; ++x) {
        EXPECT_EQ(test::pixel_at(views[0], x, 1), test::pixel_at(picture, x, 1)) << x;
    }
    for (std::size_t x = 26; x < 40; ++x) {
        EXPECT_EQ(test::pixel_at(views[0], x, 1), test::pixel_at(picture, x - 4, 1)) << x;
    }
}

TEST(DepthViews, AMapOfAnotherSizeGivesTheViewsOfTheMapResizedBeforehand) {
    // Smaller and larger maps in 16-bit colour and 8-bit grey, resized as their rows are read:
    // the views are those of the map resized whole by the nearest pixel.
    struct Case {
        std::size_t width, height;
        PixelFormat format;
    };
    const Image picture = test::random_image(41, 23, kRGB8, 12);
    for (const Case& c : {Case{13, 7, kRGB16}, Case{97, 61, kL8}, Case{41, 5, kL16}}) {
        test::TempDir dir;
        const Image map = test::random_image(c.width, c.height, c.format, 13);
        const ViewShift s = shift_of(4, 6.0, 0.3);
        const auto resized = test::depth_views(dir, picture, map, s, 0);
        test::TempDir whole_dir;
        const auto whole = test::depth_views(
            whole_dir, picture, resize_nearest(map, picture.width(), picture.height()), s, 0);
        ASSERT_EQ(resized.size(), whole.size());
        for (std::size_t v = 0; v < whole.size(); ++v) {
            EXPECT_TRUE(resized[v] == whole[v]) << c.width << " x " << c.height << ", view " << v;
        }
    }
}

TEST(DepthViews, AColourMapIsReadByItsLumaWithAWarning) {
    test::TempDir dir;
    // Luma of (255, 0, 0) in integers: (299 * 255 + 500) / 1000 = 76.
    const Image map(20, 3, kRGB8, Color{255, 0, 0, 0});
    std::vector<std::string> warnings;
    ViewMessages m;
    m.warning = [&](const std::string& w) { warnings.push_back(w); };
    const Image picture = test::random_image(20, 3, kRGB8, 9);
    const auto views =
        test::depth_views(dir, picture, map, shift_of(3, 30.0, test::map_depth(76, 255)), 0, m);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("luma"), std::string::npos);
    EXPECT_TRUE(views[0] == picture);
}

TEST(DepthViews, CropTakesTheWidestShiftRoundedUpToWholeColumns) {
    // A fractional widest shift leaves a partly made-up column: it goes too. In view 1 a near
    // point (depth 1, focus 0) moves right by the widest shift, so the view's first kept
    // column shows the picture at crop - widest, which must not lie left of its edge.
    struct Case {
        double parallax;
        double focus;
        std::size_t columns;
    };
    for (const Case& c : {Case{12.0, 0.0, 6}, Case{10.6, 0.0, 6}, Case{10.0, 0.5, 3},
                          Case{11.98, 1.0, 6}, Case{0.2, 0.5, 1}, Case{0.0, 0.5, 0}}) {
        const ViewShift s = shift_of(3, c.parallax, c.focus);
        EXPECT_EQ(edge_columns(s), c.columns) << c.parallax << " " << c.focus;
        EXPECT_GE(static_cast<double>(edge_columns(s)), s.widest());
    }
    // Through the views: 40 columns less 2 x 6, view 1 starting at the picture's column 0.7.
    test::TempDir dir;
    const Image picture = test::random_image(40, 3, kRGB8, 4);
    const Image map(40, 3, kL8, Color{255, 0, 0, 0});
    const ViewShift s = shift_of(3, 10.6, 0.0);
    const auto views = test::depth_views(dir, picture, map, s, edge_columns(s));
    EXPECT_EQ(views[0].width(), 28u);
    EXPECT_TRUE(views[1] == crop(picture, Box{6, 0, 34, 3}));
}

TEST(DepthViews, CropTakesTheWidestShiftOffEachSide) {
    test::TempDir dir;
    const Image picture = test::random_image(40, 3, kRGB8, 4);
    const Image map(40, 3, kL8, Color{255, 0, 0, 0});
    ViewShift s = shift_of(3, 12.0, 0.0);  // widest shift 0.5 * 12 * 1 = 6
    ASSERT_EQ(edge_columns(s), 6u);
    const auto views = test::depth_views(dir, picture, map, s, edge_columns(s));
    for (const Image& v : views) {
        EXPECT_EQ(v.width(), 28u);
    }
    // View 2 stands still: its crop is the picture's middle.
    EXPECT_TRUE(views[1] == crop(picture, Box{6, 0, 34, 3}));
}

TEST(DepthViews, AFailureHalfWayLeavesNoneOfTheViews) {
    test::TempDir dir;
    const Image picture = test::random_image(200, 100, kRGB8, 4);
    write_image(dir.file("picture.png"), picture, WriteOptions{});
    write_image(dir.file("depth.png"), Image(200, 100, kL8, Color{200, 0, 0, 0}), WriteOptions{});
    DepthViewsJob job;
    job.picture = dir.file("picture.png");
    job.depth_map = dir.file("depth.png");
    job.shift = shift_of(12, 10.0, 0.5);
    job.outputs = test::view_paths(dir, 12, "tif");
    {
        // Every view file passes 60 000 bytes: no view can be written whole.
        const test::FileSizeLimit limit(30000);
        EXPECT_NE(test::error_of([&] { make_depth_views(job, {}); }).find("view"),
                  std::string::npos);
    }
    EXPECT_EQ(test::names_in(dir.path()), (std::vector<std::string>{"depth.png", "picture.png"}));
}

}  // namespace
}  // namespace trelmo
