// The aligner against known truth: views of a rendered scene with real parallax, disturbed by
// known rotations, scales, shifts and gains. What the aligned frames show is known exactly
// (the composition of the found warp with the true disturbance), so the vertical error
// anywhere in the frame and the key subject's drift are measured without any matching; the
// aligned pixels are compared with the undisturbed views, beside a reference aligner that
// warps with the true transforms.
#include <gtest/gtest.h>

#include <cmath>
#include <opencv2/imgproc.hpp>

#include "align/align.h"
#include "align/keys_warp.h"
#include "support/camera_scene.h"

namespace trelmo::align {
namespace {

using test::CameraScene;
using test::RigDisturbance;

// The rig's disturbances of five frames; the middle one (the reference) is as the camera saw it.
const std::vector<RigDisturbance>& disturbances() {
    static const std::vector<RigDisturbance> d{
        {1.5, 1.02, 4.0, -10.0, {1.2, 1.15, 1.1}},   {-0.8, 0.985, -3.0, 6.0, {0.85, 0.9, 0.8}},
        {0.0, 1.0, 0.0, 0.0, {1.0, 1.0, 1.0}},       {0.6, 0.98, 2.0, 10.0, {1.1, 1.2, 1.05}},
        {-1.5, 1.015, -5.0, -7.0, {0.8, 0.85, 0.9}},
    };
    return d;
}

struct Shoot {
    CameraScene scene{960, 640, 5, 2};
    std::vector<Image> frames;
    std::vector<AlignFrame> prepared;
    Shoot(int bits = 8) {
        for (std::size_t k = 0; k < disturbances().size(); ++k) {
            frames.push_back(scene.frame(k, disturbances()[k], bits));
            std::string name = std::to_string(k);
            name += ".png";
            prepared.push_back(prepare_frame(frames.back(), name));
        }
    }
};

// The point of the aligned view (the key plane held still) that output pixel (x, y) of
// frame k shows.
std::pair<double, double> shown(const Shoot& s, const AlignReport& r, std::size_t k, double x,
                                double y) {
    const auto& m = r.frames[k].to_frame;
    const auto raw =
        s.scene.to_view(disturbances()[k], m[0] * x + m[1] * y + m[2], m[3] * x + m[4] * y + m[5]);
    return {raw.first - CameraScene::kKeyRaw * s.scene.steps(k), raw.second};
}

// Sample i of an 8- or 16-bit image.
double sample(const Image& img, std::size_t i) {
    if (img.format().bits == 16) {
        return reinterpret_cast<const std::uint16_t*>(img.data())[i];
    }
    return img.data()[i];
}

double psnr(const Image& a, const Image& b) {
    double sum = 0.0;
    const std::size_t n = a.width() * a.height() * 3;
    for (std::size_t i = 0; i < n; ++i) {
        const double d = sample(a, i) - sample(b, i);
        sum += d * d;
    }
    const double max = a.format().max_value();
    return 10.0 * std::log10(max * max / (sum / static_cast<double>(n)));
}

// An 8-bit image as 16-bit samples (v * 257).
Image widened(const Image& narrow) {
    Image wide(narrow.width(), narrow.height(), PixelFormat{ColorType::RGB, 16});
    for (std::size_t y = 0; y < narrow.height(); ++y) {
        auto* out = reinterpret_cast<std::uint16_t*>(wide.row(y));
        for (std::size_t i = 0; i < narrow.row_bytes(); ++i) {
            out[i] = static_cast<std::uint16_t>(narrow.row(y)[i] * 257);
        }
    }
    return wide;
}

// The undisturbed view k over the output rectangle, at `bits` bits.
Image true_view(const Shoot& s, std::size_t k, const Rect& out, int bits = 8) {
    Image img(out.width, out.height, PixelFormat{ColorType::RGB, bits});
    const double max = bits == 16 ? 65535.0 : 255.0;
    for (std::size_t y = 0; y < out.height; ++y) {
        for (std::size_t x = 0; x < out.width; ++x) {
            const auto c = s.scene.view_colour(k, static_cast<double>(out.x + x),
                                               static_cast<double>(out.y + y));
            for (int ch = 0; ch < 3; ++ch) {
                const double v = std::round(c[ch] * max);
                if (bits == 16) {
                    reinterpret_cast<std::uint16_t*>(img.row(y))[3 * x + ch] =
                        static_cast<std::uint16_t>(v);
                } else {
                    img.row(y)[3 * x + ch] = static_cast<std::uint8_t>(v);
                }
            }
        }
    }
    return img;
}

// The true transform of frame k as an affine map from the reference's grid to the frame: the
// key's shift, then the rig's disturbance.
std::array<double, 6> true_map(const Shoot& s, std::size_t k) {
    const double shift = CameraScene::kKeyRaw * s.scene.steps(k);
    const auto o = s.scene.to_frame(disturbances()[k], shift, 0);
    const auto ex = s.scene.to_frame(disturbances()[k], 1 + shift, 0);
    const auto ey = s.scene.to_frame(disturbances()[k], shift, 1);
    return {ex.first - o.first,   ey.first - o.first,   o.first,
            ex.second - o.second, ey.second - o.second, o.second};
}

TEST(AlignScene, RemovesTheRigsErrorsToAFractionOfAPixel) {
    const Shoot s;
    AlignSettings settings;
    settings.has_key = true;
    settings.key_x = s.scene.key_x();
    settings.key_y = s.scene.key_y();
    const AlignReport r = align_frames(s.prepared, settings);
    ASSERT_EQ(r.reference, 2u);
    EXPECT_FALSE(r.reversed);
    const Rect& out = r.output;
    ASSERT_GT(out.width, 800u);
    ASSERT_GT(out.height, 520u);
    for (std::size_t k = 0; k < 5; ++k) {
        SCOPED_TRACE(k);
        // The vertical error anywhere in the output (an affine error: largest at a corner).
        double worst = 0.0;
        for (double x : {double(out.x), double(out.x + out.width - 1)}) {
            for (double y : {double(out.y), double(out.y + out.height - 1)}) {
                worst = std::max(worst, std::abs(shown(s, r, k, x, y).second - y));
            }
        }
        EXPECT_LE(worst, 0.3);
        std::printf("frame %zu: vertical error at most %.3f px, ", k, worst);
        // The key subject lies on the zero-parallax plane: it must show the reference's point.
        const auto key = shown(s, r, k, settings.key_x, settings.key_y);
        EXPECT_LE(std::abs(key.first - settings.key_x), 0.2);
        EXPECT_LE(std::abs(key.second - settings.key_y), 0.2);
        std::printf("key drift %.3f, %.3f px, gain errors", key.first - settings.key_x,
                    key.second - settings.key_y);
        for (int c = 0; c < 3; ++c) {
            std::printf(" %.4f", r.frames[k].gains[c] * disturbances()[k].gain[c] - 1.0);
        }
        std::printf("\n");
        // The gains undo the rig's, in linear light.
        for (int c = 0; c < 3; ++c) {
            EXPECT_NEAR(r.frames[k].gains[c] * disturbances()[k].gain[c], 1.0, 0.01);
        }
        // The shift reported is the frame's own at the key: where the rig put the key's content.
        const double key_in_frame =
            s.scene
                .to_frame(disturbances()[k],
                          settings.key_x + CameraScene::kKeyRaw * s.scene.steps(k), settings.key_y)
                .first;
        EXPECT_NEAR(r.frames[k].key_shift, settings.key_x - key_in_frame, 0.2);
        const double true_rotation = disturbances()[k].rotation_deg;
        EXPECT_NEAR(r.frames[k].rotation, true_rotation, 0.05);
        EXPECT_NEAR(r.frames[k].scale, disturbances()[k].scale, 0.001);
        EXPECT_LE(r.frames[k].residual, 0.3);
    }
    // Parallax per step: the near disc at -4 px, the background at +3 px.
    for (std::size_t k = 1; k < 5; ++k) {
        EXPECT_NEAR(r.frames[k].nearest, CameraScene::kNear, 0.5);
        EXPECT_NEAR(r.frames[k].farthest, CameraScene::kFar, 0.5);
    }
}

TEST(AlignScene, WithoutAKeyTheMedianOfTheCentreIsKept) {
    const Shoot s;
    const AlignReport r = align_frames(s.prepared, AlignSettings{});
    EXPECT_TRUE(r.key_from_features);
    EXPECT_GE(r.key_features, 5u);
    // The central fifth lies on the key plane: its point stays put in every frame.
    for (std::size_t k = 0; k < 5; ++k) {
        const auto key = shown(s, r, k, r.key_x, r.key_y);
        EXPECT_LE(std::abs(key.first - r.key_x), 0.2) << k;
        EXPECT_LE(std::abs(key.second - r.key_y), 0.2) << k;
    }
}

TEST(AlignScene, AFrameThatSharesTooLittleWithTheReferenceGoesThroughItsNeighbour) {
    // Frame 1's background has turned into another texture by the reference's view, frame 2's
    // only partly; the one object they all show is too small to hold enough features.
    CameraScene scene(960, 640, 5, 2);
    scene.change_look({0.0, 0.3, 0.65, 0.65, 0.65});
    std::vector<AlignFrame> prepared;
    for (std::size_t k = 0; k < 5; ++k) {
        prepared.push_back(prepare_frame(scene.frame(k, disturbances()[k]), std::to_string(k)));
    }
    AlignSettings settings;
    settings.has_key = true;
    settings.key_x = scene.key_x();
    settings.key_y = scene.key_y();
    const AlignReport r = align_frames(prepared, settings);
    for (std::size_t k = 0; k < 5; ++k) {
        std::printf("frame %zu: %zu matches%s\n", k, r.frames[k].matches,
                    r.frames[k].through_neighbour ? ", through its neighbour" : "");
    }
    EXPECT_TRUE(r.frames[0].through_neighbour);
    EXPECT_FALSE(r.frames[3].through_neighbour);
    EXPECT_FALSE(r.frames[4].through_neighbour);
    // Through the neighbour, the rig's errors are removed all the same.
    for (std::size_t k : {0, 1}) {
        EXPECT_NEAR(r.frames[k].rotation, disturbances()[k].rotation_deg, 0.05) << k;
        EXPECT_NEAR(r.frames[k].scale, disturbances()[k].scale, 0.001) << k;
        const auto& m = r.frames[k].to_frame;
        const double cx = 0.5 * (scene.width() - 1.0), cy = 0.5 * (scene.height() - 1.0);
        const auto shown = scene.to_view(disturbances()[k], m[0] * cx + m[1] * cy + m[2],
                                         m[3] * cx + m[4] * cy + m[5]);
        EXPECT_NEAR(shown.second, cy, 0.3) << k;
    }
}

// The aligned frames against the true views over the common crop, beside the reference
// aligner (the same warp with the true transforms and gains). At 8 bits ours must come within
// 1 dB of it. At 16 bits the warp's own error is some 8 dB lower and the key's few hundredths
// of a pixel show (measured: 0.5 to 1.2 dB below the reference aligner at this key, up to 2.3
// dB with the key a fifth of a pixel away), so within 2.5 dB there; and the frames must keep
// their depth: closer to the truth than the truth itself rounded to 8 bits.
class AlignSceneDepth : public ::testing::TestWithParam<int> {};

TEST_P(AlignSceneDepth, AlignedFramesMatchTheTrueViews) {
    const int bits = GetParam();
    const Shoot s(bits);
    AlignSettings settings;
    settings.has_key = true;
    settings.key_x = s.scene.key_x();
    settings.key_y = s.scene.key_y();
    const AlignReport r = align_frames(s.prepared, settings);
    for (std::size_t k = 0; k < 5; ++k) {
        if (k == 2) {
            continue;
        }
        const Image truth = true_view(s, k, r.output, bits);
        const Image ours = apply_alignment(s.frames[k], r, k);
        ASSERT_EQ(ours.format().bits, bits);
        const auto& g = disturbances()[k].gain;
        const Image careful =
            warp_frame(s.frames[k], true_map(s, k), r.output, {1 / g[0], 1 / g[1], 1 / g[2], 1});
        const double p_ours = psnr(ours, truth);
        const double p_careful = psnr(careful, truth);
        std::printf(
            "%d-bit frame %zu: PSNR against the true view %.2f dB, true transforms %.2f dB\n", bits,
            k, p_ours, p_careful);
        if (bits == 8) {
            EXPECT_GE(p_ours, p_careful - 1.0) << k;
            EXPECT_GE(p_careful, 35.0) << k;
        } else {
            EXPECT_GE(p_ours, p_careful - 2.5) << k;
            EXPECT_GT(p_ours, psnr(widened(true_view(s, k, r.output, 8)), truth)) << k;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Bits, AlignSceneDepth, ::testing::Values(8, 16));

}  // namespace
}  // namespace trelmo::align
