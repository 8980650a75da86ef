// The disparity maps of rendered pairs whose true disparities are known: sub-pixel on the
// surfaces the two cameras share, what one camera alone sees marked and filled from the far
// side, both maps agreeing, the same picture twice giving none.
#include "disparity/stereo_disparity.h"

#include <gtest/gtest.h>

#include <cmath>

#include "disparity/consistency.h"
#include "disparity/edge_aware_filter.h"
#include "views/true_scene.h"

namespace trelmo {
namespace {

// A far textured plane, a slanted plane and a near box, 256 x 96, seen by a pair whose
// baseline gives `baseline` pixels of disparity per unit of depth.
test::TrueScene pair_scene() {
    test::TrueScene s{256, 96, 0.4, {}};
    const auto everywhere = [](double, double) { return true; };
    s.planes.push_back({0.1, 0.0, everywhere, test::noise_texture({110, 120, 100}, 2.5, 60, 1)});
    s.planes.push_back({0.3 - 0.4 * 30.0 / 70.0, 0.4 / 70.0, test::box(30, 100, 10, 60),
                        test::noise_texture({170, 140, 100}, 3.0, 60, 2)});
    s.planes.push_back({0.9, 0.0, test::box(140.3, 200.6, 30.2, 80.5),
                        test::noise_texture({80, 90, 170}, 2.2, 60, 3)});
    return s;
}

constexpr double kBaseline = 20.0;
constexpr double kBox = kBaseline * (0.9 - 0.4);  // the near box's disparity

// The true disparity of the left picture's pixel (x, y): baseline * (depth - focus).
double true_left(const test::TrueScene& s, std::size_t x, std::size_t y) {
    const double c = kBaseline / 2;
    const auto X = static_cast<double>(x);
    const std::size_t k = s.seen(c, X, static_cast<double>(y));
    return kBaseline * (s.depth_at(k, s.source_x(k, c, X)) - s.focus);
}

struct Pair {
    test::TrueScene scene = pair_scene();
    Image left = scene.view(kBaseline / 2);
    Image right = scene.view(-kBaseline / 2);
};

const Pair& the_pair() {
    static const Pair p;
    return p;
}

const StereoDisparity& the_maps() {
    static const StereoDisparity m = estimate_disparity(the_pair().left, the_pair().right, {});
    return m;
}

TEST(StereoDisparity, MatchesTheTrueDisparitiesToASubPixelWhereBothCamerasSee) {
    const Pair& p = the_pair();
    const StereoDisparity& m = the_maps();
    ASSERT_EQ(m.left.width, 256u);
    const std::vector<bool> alone = p.scene.unseen_from(kBaseline / 2, -kBaseline / 2);
    const std::vector<bool> band = p.scene.edge_band(kBaseline / 2);
    double error = 0.0;
    std::size_t n = 0;
    std::size_t within_half = 0;
    for (std::size_t y = 4; y < 92; ++y) {
        for (std::size_t x = 16; x < 240; ++x) {
            const std::size_t i = y * 256 + x;
            if (alone[i] || band[i]) {
                continue;
            }
            const double e = std::abs(m.left.at(x, y) - true_left(p.scene, x, y));
            error += e;
            within_half += e <= 0.5 ? 1 : 0;
            ++n;
        }
    }
    std::printf("mean error %.3f px, %.1f %% within 0.5 px, reliable %.1f %%\n", error / n,
                100.0 * within_half / n, 100.0 * m.reliable_share);
    EXPECT_LT(error / static_cast<double>(n), 0.35);
    EXPECT_GT(static_cast<double>(within_half) / static_cast<double>(n), 0.9);
    // The slanted plane's disparity changes by 0.11 px per pixel: sub-pixel steps show.
    EXPECT_NEAR(m.left.at(90, 35) - m.left.at(50, 35), kBaseline * 0.4 * 40.0 / 70.0, 0.5);
    EXPECT_NEAR(m.nearest, kBaseline * (0.9 - 0.4), 1.0);
    EXPECT_NEAR(m.farthest, kBaseline * (0.1 - 0.4), 1.0);
}

TEST(StereoDisparity, WhatOneCameraAloneSeesIsMarkedAndFilledFromTheFarSide) {
    const Pair& p = the_pair();
    const StereoDisparity& m = the_maps();
    const std::vector<bool> alone = p.scene.unseen_from(kBaseline / 2, -kBaseline / 2);
    std::size_t occluded = 0;
    std::size_t marked = 0;
    std::size_t far = 0;
    for (std::size_t y = 32; y < 79; ++y) {
        // Beside the near box's left edge the left camera sees background the right one does
        // not: 0.8 * 20 = 16 pixels of it, at x from about 129 to 145.
        for (std::size_t x = 124; x < 150; ++x) {
            const std::size_t i = y * 256 + x;
            if (!alone[i]) {
                continue;
            }
            ++occluded;
            marked += m.left.reliable[i] == 0 ? 1 : 0;
            // Nearer the background's disparity than the box's.
            far += m.left.at(x, y) < 0.5 * (true_left(p.scene, x, y) + kBox) ? 1 : 0;
        }
    }
    ASSERT_GT(occluded, 400u);
    EXPECT_GT(static_cast<double>(marked) / occluded, 0.8);
    EXPECT_GT(static_cast<double>(far) / occluded, 0.9);
}

TEST(StereoDisparity, TheRightMapLeadsBackToTheLeftOne) {
    const StereoDisparity& m = the_maps();
    std::size_t agree = 0;
    std::size_t n = 0;
    for (std::size_t y = 0; y < m.left.height; ++y) {
        for (std::size_t x = 0; x < m.left.width; ++x) {
            if (m.left.reliable[y * m.left.width + x] == 0) {
                continue;
            }
            const long u = std::lround(static_cast<double>(x) - m.left.at(x, y));
            if (u < 0 || u >= static_cast<long>(m.left.width)) {
                continue;
            }
            ++n;
            agree += std::abs(m.right.at(static_cast<std::size_t>(u), y) - m.left.at(x, y)) < 1.0;
        }
    }
    EXPECT_GT(static_cast<double>(agree) / n, 0.95);
}

TEST(StereoDisparity, TheSamePictureTwiceHasNoDisparity) {
    const Image& left = the_pair().left;
    const StereoDisparity m = estimate_disparity(left, left, {});
    EXPECT_NEAR(m.nearest, 0.0, 0.25);
    EXPECT_NEAR(m.farthest, 0.0, 0.25);
    EXPECT_GT(m.reliable_share, 0.9);
}

TEST(StereoDisparity, PicturesOfTwoSizesAreRefused) {
    const Image a(40, 20, PixelFormat{ColorType::RGB, 8});
    const Image b(41, 20, PixelFormat{ColorType::RGB, 8});
    EXPECT_THROW(estimate_disparity(a, b, {}), Error);
}

TEST(ConsistencyCheck, KeepsWhatLeadsBackAndFillsTheRestFromTheFarSide) {
    // A row: background at disparity 1, a near object at 5 over x = 10 .. 19 of the left
    // picture. Left pixels 6 .. 9 are hidden in the right picture behind the object.
    RawDisparities raw;
    raw.width = 30;
    raw.height = 1;
    raw.left.assign(30, 1.0f);
    raw.right.assign(30, 1.0f);
    for (std::size_t x = 10; x < 20; ++x) {
        raw.left[x] = 5.0f;
        raw.right[x - 5] = 5.0f;
    }
    for (std::size_t x = 6; x < 10; ++x) {
        raw.left[x] = 3.0f;  // what matching made of them: wrong
    }
    raw.left[25] = std::nanf("");
    const CheckedPair p = check_consistency(raw, 1.0f);
    for (std::size_t x = 0; x < 30; ++x) {
        const bool hidden = (x >= 6 && x < 10) || x == 25 || x == 0;
        EXPECT_EQ(p.left.reliable[x] == 0, hidden) << x;
        EXPECT_FLOAT_EQ(p.left.values[x], x >= 10 && x < 20 ? 5.0f : 1.0f) << x;
    }
}

TEST(ConsistencyCheck, ARunBetweenANearObjectAndItsDisparitySpreadPastItsEdgeTakesTheBackground) {
    // The object (disparity 5) at x = 10 .. 19 of a row of background (1); matching spread its
    // disparity over x = 24 .. 25 too, consistently in both maps; x = 20 .. 23 was rejected.
    // The run's ends both say 5: the background beyond the spread is taken.
    DisparityMap m;
    m.width = 40;
    m.height = 1;
    m.values.assign(40, 1.0f);
    m.reliable.assign(40, 1);
    for (std::size_t x = 10; x < 26; ++x) {
        m.values[x] = 5.0f;
    }
    for (std::size_t x = 20; x < 24; ++x) {
        m.reliable[x] = 0;
        m.values[x] = 3.0f;
    }
    fill_from_far_side(m);
    for (std::size_t x = 20; x < 24; ++x) {
        EXPECT_FLOAT_EQ(m.values[x], 1.0f) << x;
    }
    EXPECT_FLOAT_EQ(m.values[15], 5.0f);
}

TEST(EdgeAwareFilter, SmoothsWithinASurfaceAndKeepsTheEdgeOfThePicture) {
    // A grey step at x = 20 in the guide; noisy values on both sides, one of them unreliable.
    const std::size_t w = 40;
    const std::size_t h = 8;
    std::vector<std::uint8_t> guide(w * h);
    std::vector<float> values(w * h);
    std::vector<float> confidence(w * h, 1.0f);
    for (std::size_t y = 0; y < h; ++y) {
        for (std::size_t x = 0; x < w; ++x) {
            guide[y * w + x] = x < 20 ? 40 : 200;
            values[y * w + x] = (x < 20 ? 2.0f : 9.0f) + ((x + y) % 2 == 0 ? 0.5f : -0.5f);
        }
    }
    values[3 * w + 10] = 30.0f;
    confidence[3 * w + 10] = 0.0f;
    FilterGuide g{guide.data(), w, h, 1};
    edge_aware_smooth(g, values.data(), confidence.data(), EdgeAwareSettings{6.0, 20.0, 3});
    for (std::size_t y = 0; y < h; ++y) {
        for (std::size_t x = 0; x < w; ++x) {
            EXPECT_NEAR(values[y * w + x], x < 20 ? 2.0f : 9.0f, 0.3f) << x << "," << y;
        }
    }
}

}  // namespace
}  // namespace trelmo
