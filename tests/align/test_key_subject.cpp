// The key subject's place in a frame: found to a fraction of a pixel where its neighbourhood
// has detail across, and told apart as unsure where it has none (a smooth post), so that the
// report warns instead of shifting the frame by a guess.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "align/align.h"
#include "align/key_subject.h"

namespace trelmo::align {
namespace {

constexpr std::size_t kWidth = 480;
constexpr std::size_t kHeight = 320;

// A textured grey background (two sizes of smooth value noise) seen `shift` px to the right.
double background(double x, double y) {
    const auto cell = [](long i, long j, std::uint32_t seed) {
        std::uint32_t h = static_cast<std::uint32_t>(i) * 374761393u +
                          static_cast<std::uint32_t>(j) * 668265263u + seed * 2246822519u;
        h = (h ^ (h >> 13)) * 1274126177u;
        return ((h ^ (h >> 16)) & 0xFFFF) / 65535.0;
    };
    const auto noise = [&](double size, std::uint32_t seed) {
        const double u = x / size, v = y / size;
        const long i = static_cast<long>(std::floor(u)), j = static_cast<long>(std::floor(v));
        const double fu = u - i, fv = v - j;
        const double su = fu * fu * (3 - 2 * fu), sv = fv * fv * (3 - 2 * fv);
        return (cell(i, j, seed) * (1 - su) + cell(i + 1, j, seed) * su) * (1 - sv) +
               (cell(i, j + 1, seed) * (1 - su) + cell(i + 1, j + 1, seed) * su) * sv;
    };
    return 40.0 + 120.0 * (0.6 * noise(6.0, 3) + 0.4 * noise(19.0, 4));
}

// A frame: the background moved by `far` px, and, when `post` holds, a wide smooth post
// (lit from one side: its grey rises evenly across it, no texture) from x 200 to 300 moved
// by `near` px over it.
Image frame(double far, double near, bool post) {
    Image img(kWidth, kHeight, PixelFormat{ColorType::L, 8});
    for (std::size_t y = 0; y < kHeight; ++y) {
        for (std::size_t x = 0; x < kWidth; ++x) {
            double v = background(x - far, static_cast<double>(y));
            const double u = (x - near - 200.0) / 100.0;
            if (post && u >= 0.0 && u < 1.0) {
                v = 60.0 + 150.0 * u;
            }
            img.row(y)[x] = static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0, 255.0)));
        }
    }
    return img;
}

TEST(KeySubject, ANeighbourhoodWithDetailIsPlacedSurelyAndASmoothOneIsNot) {
    struct Case {
        const char* what;
        double kx;
        bool sure;
    };
    const Image reference = frame(0.0, 0.0, true);
    const Image moved = frame(3.0, -4.0, true);
    for (const Case& c : {Case{"the textured background", 120.0, true},
                          Case{"the middle of the smooth post", 250.0, false}}) {
        SCOPED_TRACE(c.what);
        const KeyMatch m = match_key(reference, moved, Similarity{}, c.kx, 160.0, -12.0, 12.0);
        const double truth = c.sure ? 3.0 : -4.0;
        if (c.sure) {
            EXPECT_NEAR(m.offset, truth, 0.1);
            EXPECT_GT(m.score - m.rival, 0.05);
        } else {
            EXPECT_LT(m.score - m.rival, 0.02) << m.offset;
        }
        EXPECT_GE(m.rival_distance, kRivalDistance);
    }
}

TEST(KeySubject, AKeyOnASmoothPostIsWarnedAboutAndOneWithDetailIsNot) {
    std::vector<AlignFrame> frames;
    for (int k = 0; k < 3; ++k) {
        frames.push_back(prepare_frame(frame(-1.0 * k, -4.0 * k, true), std::to_string(k)));
    }
    for (const double kx : {120.0, 250.0}) {
        SCOPED_TRACE(kx);
        AlignSettings s;
        s.has_key = true;
        s.key_x = kx;
        s.key_y = 160.0;
        const AlignReport r = align_frames(frames, s);
        std::size_t unsure = 0;
        for (const std::string& w : r.warnings) {
            unsure += w.find("The key subject cannot be placed surely in frame ") == 0;
        }
        EXPECT_EQ(unsure, kx == 250.0 ? 2u : 0u);
    }
}

}  // namespace
}  // namespace trelmo::align
