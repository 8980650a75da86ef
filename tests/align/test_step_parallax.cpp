// The parallax of each frame step against known truth on a scene with a strictly repeating
// texture: a wall of identical cells in front of a textured background. A feature of the wall
// fits its twin one cell along the row as well as its own place, so only the matches whose
// patch is unique along the row may give the step's nearest and farthest disparity.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "align/align.h"

namespace trelmo::align {
namespace {

constexpr std::size_t kWidth = 640;
constexpr std::size_t kHeight = 400;
constexpr double kFarStep = -1.0;   // the background's motion per step, px
constexpr double kWallStep = -6.0;  // the wall's, nearer
constexpr long kCellsAcross = 4;    // the wall repeats every 4 lattice cells (24 px) across
constexpr long kCellsDown = 3;      // and every 3 (18 px) down
constexpr double kCell = 6.0;

double lattice(long i, long j, std::uint32_t seed) {
    std::uint32_t h = static_cast<std::uint32_t>(i) * 374761393u +
                      static_cast<std::uint32_t>(j) * 668265263u + seed * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return ((h ^ (h >> 16)) & 0xFFFF) / 65535.0;
}

long wrapped(long i, long period) {
    return ((i % period) + period) % period;
}

// Smooth value noise of cell kCell; with `periodic` its lattice repeats, so the texture
// repeats exactly every kCellsAcross cells across and kCellsDown cells down.
double noise(double x, double y, std::uint32_t seed, bool periodic) {
    const double u = x / kCell, v = y / kCell;
    const long i = static_cast<long>(std::floor(u)), j = static_cast<long>(std::floor(v));
    const double fu = u - i, fv = v - j;
    const double su = fu * fu * (3 - 2 * fu), sv = fv * fv * (3 - 2 * fv);
    const auto at = [&](long a, long b) {
        return periodic ? lattice(wrapped(a, kCellsAcross), wrapped(b, kCellsDown), seed)
                        : lattice(a, b, seed);
    };
    return (at(i, j) * (1 - su) + at(i + 1, j) * su) * (1 - sv) +
           (at(i, j + 1) * (1 - su) + at(i + 1, j + 1) * su) * sv;
}

// View `step` of the scene: the background (two sizes of noise) moved by kFarStep per step,
// the repeating wall (x 280 to 480 at the first view, y 100 to 300) by kWallStep.
Image view(int step) {
    Image img(kWidth, kHeight, PixelFormat{ColorType::L, 8});
    for (std::size_t y = 0; y < kHeight; ++y) {
        for (std::size_t x = 0; x < kWidth; ++x) {
            const double yy = static_cast<double>(y);
            const double bx = x - kFarStep * step;
            double v =
                30.0 + 120.0 * noise(bx, yy, 5, false) + 80.0 * noise(bx / 3.0, yy / 3.0, 6, false);
            const double wx = x - kWallStep * step;
            if (wx >= 280.0 && wx < 480.0 && y >= 100 && y < 300) {
                v = 70.0 + 120.0 * noise(wx, yy, 9, true);
            }
            img.row(y)[x] = static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0, 255.0)));
        }
    }
    return img;
}

TEST(StepParallax, ARepeatingWallGivesItsTrueDisparitiesNotATwinsOnePeriodAlong) {
    std::vector<AlignFrame> frames;
    for (int k = 0; k < 4; ++k) {
        frames.push_back(prepare_frame(view(k), "wall" + std::to_string(k) + ".png"));
    }
    AlignSettings s;
    s.has_key = true;  // on the background, left of the wall
    s.key_x = 100.0;
    s.key_y = 200.0;
    const AlignReport r = align_frames(frames, s);
    // The key held still, the background has no parallax and the wall moves by the rest.
    const double wall = kWallStep - kFarStep;
    for (std::size_t k = 1; k < frames.size(); ++k) {
        SCOPED_TRACE(k);
        const FrameTransform& t = r.frames[k];
        EXPECT_NEAR(t.key_shift - r.frames[k - 1].key_shift, -kFarStep, 0.2);
        EXPECT_GT(t.step_matches, 30u);
        EXPECT_GT(t.step_repeats, 0u);  // the wall's features, twins or not
        EXPECT_GE(t.nearest, wall - 0.5);
        EXPECT_LE(t.farthest, 0.5);
        EXPECT_GE(t.farthest, -0.5);
    }
}

}  // namespace
}  // namespace trelmo::align
