// The depth-map views at depth edges and in the holes behind near objects, scored against the
// true views of analytic scenes (fine texture, a slanted plane, thin objects, slanted
// silhouettes): at least as good as a nearest-pixel forward warp with a z-buffer along the
// edges, at least as good as a flat fill from the far side in the holes, and no worse than
// the plain widening of every depth edge, with the exact map and with a map whose near regions
// are a pixel too small.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

#include "true_scene.h"
#include "view_scene.h"
#include "views/depth_row.h"
#include "views/hole_fill.h"
#include "views/row_warp.h"
#include "views/view_shift.h"

namespace trelmo {
namespace {

constexpr std::size_t kViews = 5;
constexpr double kParallax = 16.0;

ViewShift scene_shift(const test::TrueScene& s) {
    ViewShift shift;
    shift.views = kViews;
    shift.parallax = kParallax;
    shift.focus = s.focus;
    return shift;
}

std::vector<float> map_depths(const Image& map) {
    std::vector<float> d(map.width() * map.height());
    for (std::size_t y = 0; y < map.height(); ++y) {
        const auto* row = reinterpret_cast<const std::uint16_t*>(map.row(y));
        for (std::size_t x = 0; x < map.width(); ++x) {
            d[y * map.width() + x] = static_cast<float>(row[x]) * (1.0f / 65535.0f);
        }
    }
    return d;
}

std::vector<float> picture_floats(const Image& picture) {
    std::vector<float> f(picture.width() * picture.height() * 3);
    for (std::size_t y = 0; y < picture.height(); ++y) {
        for (std::size_t i = 0; i < picture.width() * 3; ++i) {
            f[y * picture.width() * 3 + i] = picture.row(y)[i];
        }
    }
    return f;
}

void to_image(const std::vector<float>& row, std::size_t y, Image& out) {
    for (std::size_t i = 0; i < row.size(); ++i) {
        out.row(y)[i] = static_cast<std::uint8_t>(std::clamp(row[i], 0.0f, 255.0f) + 0.5f);
    }
}

// Fills every hole of a row with the colour of the far side's edge pixel.
void flat_far_fill(float* out, float* z, std::size_t width) {
    std::size_t x = 0;
    while (x < width) {
        if (z[x] != kNoSurface) {
            ++x;
            continue;
        }
        const std::size_t h0 = x;
        while (x < width && z[x] == kNoSurface) {
            ++x;
        }
        const bool left = h0 > 0 && (x == width || z[h0 - 1] <= z[x]);
        const std::size_t from = left ? h0 - 1 : x;
        if (from >= width) {
            return;
        }
        for (std::size_t p = h0; p < x; ++p) {
            for (int c = 0; c < 3; ++c) {
                out[p * 3 + c] = out[from * 3 + c];
            }
            z[p] = z[from];
        }
    }
}

// The nearest-pixel forward warp: every pixel to the nearest pixel of its shifted centre, the
// nearer winning, the holes filled flat from the far side.
Image nearest_warp(const Image& picture, const Image& map, double c, double focus) {
    const std::size_t w = picture.width();
    const std::vector<float> depth = map_depths(map);
    Image view(w, picture.height(), picture.format());
    std::vector<float> out(w * 3);
    std::vector<float> z(w);
    for (std::size_t y = 0; y < picture.height(); ++y) {
        std::fill(z.begin(), z.end(), kNoSurface);
        for (std::size_t x = 0; x < w; ++x) {
            const float d = depth[y * w + x];
            const long X = std::lround(static_cast<double>(x) + c * (d - focus));
            if (X >= 0 && X < static_cast<long>(w) && d > z[static_cast<std::size_t>(X)]) {
                z[static_cast<std::size_t>(X)] = d;
                for (int ch = 0; ch < 3; ++ch) {
                    out[static_cast<std::size_t>(X) * 3 + ch] = picture.row(y)[x * 3 + ch];
                }
            }
        }
        flat_far_fill(out.data(), z.data(), w);
        to_image(out, y, view);
    }
    return view;
}

using Widen = std::function<void(const std::vector<float>& colours, const std::vector<float>& depth,
                                 std::size_t y, std::size_t w, std::size_t h, float jump,
                                 float* out, float* colour)>;
using Fill = std::function<void(float* out, float* z, std::size_t width, float jump)>;

// The view maker's warp with the given widening and fill, row by row.
Image warped(const Image& picture, const Image& map, double c, double focus, float jump,
             const Widen& widen, const Fill& fill) {
    const std::size_t w = picture.width();
    const std::size_t h = picture.height();
    const std::vector<float> depth = map_depths(map);
    const std::vector<float> colours = picture_floats(picture);
    Image view(w, h, picture.format());
    std::vector<float> wide(w), colour(w * 3), shift(w), out(w * 3), z(w);
    for (std::size_t y = 0; y < h; ++y) {
        widen(colours, depth, y, w, h, jump, wide.data(), colour.data());
        warp_row(colour.data(), wide.data(), w, 3, static_cast<float>(c), static_cast<float>(focus),
                 shift.data(), out.data(), z.data());
        fill(out.data(), z.data(), w, jump);
        to_image(out, y, view);
    }
    return view;
}

void plain_widening(const std::vector<float>& colours, const std::vector<float>& depth,
                    std::size_t y, std::size_t w, std::size_t h, float jump, float* out,
                    float* colour) {
    std::copy(colours.begin() + static_cast<std::ptrdiff_t>(y * w * 3),
              colours.begin() + static_cast<std::ptrdiff_t>((y + 1) * w * 3), colour);
    const float* row = depth.data() + y * w;
    widen_near_edges(y > 0 ? row - w : row, row, y + 1 < h ? row + w : row, w, jump, out);
}

void mixed_widening(const std::vector<float>& colours, const std::vector<float>& depth,
                    std::size_t y, std::size_t w, std::size_t h, float jump, float* out,
                    float* colour) {
    const std::size_t above = y > 0 ? y - 1 : y;
    const std::size_t below = y + 1 < h ? y + 1 : y;
    EdgeRows e{};
    e.depths[0] = depth.data() + above * w;
    e.depths[1] = depth.data() + y * w;
    e.depths[2] = depth.data() + below * w;
    e.colours[0] = colours.data() + above * w * 3;
    e.colours[1] = colours.data() + y * w * 3;
    e.colours[2] = colours.data() + below * w * 3;
    std::copy(e.colours[1], e.colours[1] + w * 3, colour);
    widen_mixed_edges(e, w, 3, jump, out);
}

// The map with every near region one pixel smaller all round (each pixel the farthest depth
// of its 3 x 3 neighbourhood).
Image eroded(const Image& map) {
    Image out = map;
    const std::size_t w = map.width();
    const std::size_t h = map.height();
    for (std::size_t y = 0; y < h; ++y) {
        for (std::size_t x = 0; x < w; ++x) {
            std::uint16_t m = 65535;
            for (std::size_t v = y > 0 ? y - 1 : y; v <= std::min(h - 1, y + 1); ++v) {
                for (std::size_t u = x > 0 ? x - 1 : x; u <= std::min(w - 1, x + 1); ++u) {
                    m = std::min(m, reinterpret_cast<const std::uint16_t*>(map.row(v))[u]);
                }
            }
            reinterpret_cast<std::uint16_t*>(out.row(y))[x] = m;
        }
    }
    return out;
}

struct Scores {
    test::SquaredError edges, holes, whole;
};

// Scores views (all but the middle one, which is the picture) against the truth.
Scores score(const test::TrueScene& s, const std::function<Image(std::size_t view)>& make) {
    const ViewShift shift = scene_shift(s);
    Scores r;
    for (std::size_t v = 1; v <= kViews; ++v) {
        const double c = shift.coefficient(v);
        if (c == 0.0) {
            continue;
        }
        const Image truth = s.view(c);
        const Image got = make(v);
        const std::vector<bool> holes = s.unseen_from(c, 0.0);
        r.edges.add(got, truth, test::without(s.edge_band(c), holes));
        r.holes.add(got, truth, holes);
        r.whole.add(got, truth, {});
    }
    return r;
}

// The scores of one scene's views: the view maker's with the exact map and with a map a pixel
// too small, and those of the methods they are held against.
struct SceneScores {
    Scores ours, nearest, flat, ours_small, plain_small, plain;
};

SceneScores scene_scores(const test::TrueScene& s) {
    test::TempDir dir;
    const Image picture = s.view(0.0);
    const Image map = s.depth_map();
    const Image small = eroded(map);
    const ViewShift shift = scene_shift(s);
    const float jump = edge_jump(shift.parallax);
    const auto ours_fill = [](float* o, float* z, std::size_t w, float j) {
        fill_holes(o, z, w, 3, j);
    };
    const auto flat_fill = [](float* o, float* z, std::size_t w, float) { flat_far_fill(o, z, w); };
    SceneScores r;
    const auto views = test::depth_views(dir, picture, map, shift);
    r.ours = score(s, [&](std::size_t v) { return views[v - 1]; });
    r.nearest = score(s, [&](std::size_t v) {
        return nearest_warp(picture, map, shift.coefficient(v), s.focus);
    });
    r.flat = score(s, [&](std::size_t v) {
        return warped(picture, map, shift.coefficient(v), s.focus, jump, mixed_widening, flat_fill);
    });
    r.plain = score(s, [&](std::size_t v) {
        return warped(picture, map, shift.coefficient(v), s.focus, jump, plain_widening, ours_fill);
    });
    const auto views_small = test::depth_views(dir, picture, small, shift);
    r.ours_small = score(s, [&](std::size_t v) { return views_small[v - 1]; });
    r.plain_small = score(s, [&](std::size_t v) {
        return warped(picture, small, shift.coefficient(v), s.focus, jump, plain_widening,
                      ours_fill);
    });
    std::printf(
        "%-20s edges %.2f (nearest %.2f) holes %.2f (flat %.2f) whole %.2f (nearest %.2f); "
        "map a pixel small: edges %.2f (plain widening %.2f) whole %.2f (%.2f); plain exact edges "
        "%.2f holes %.2f whole %.2f\n",
        "", r.ours.edges.psnr(), r.nearest.edges.psnr(), r.ours.holes.psnr(), r.flat.holes.psnr(),
        r.ours.whole.psnr(), r.nearest.whole.psnr(), r.ours_small.edges.psnr(),
        r.plain_small.edges.psnr(), r.ours_small.whole.psnr(), r.plain_small.whole.psnr(),
        r.plain.edges.psnr(), r.plain.holes.psnr(), r.plain.whole.psnr());
    return r;
}

const std::vector<std::pair<const char*, SceneScores>>& all_scores() {
    static const auto scores = [] {
        std::vector<std::pair<const char*, SceneScores>> r;
        for (const auto& [name, s] : test::true_scenes()) {
            std::printf("%s:\n", name);
            r.emplace_back(name, scene_scores(s));
        }
        return r;
    }();
    return scores;
}

// Scores equal to a hundredth of a decibel count as no loss (the two paths round their floats
// to 8-bit views at different steps).
constexpr double kSame = 0.01;

TEST(ViewEdges, AlongDepthEdgesNoWorseThanANearestPixelWarpOnEveryScene) {
    // The widening of every depth edge carried a fringe of the picture's background along
    // each silhouette; with an exact map the colours keep it where it is.
    for (const auto& [name, r] : all_scores()) {
        EXPECT_GE(r.ours.edges.psnr(), r.nearest.edges.psnr()) << name;
        EXPECT_GE(r.ours.whole.psnr(), r.nearest.whole.psnr()) << name;
    }
}

TEST(ViewEdges, WithAnExactMapNoWorseThanThePlainWideningOnEveryScene) {
    // Thin sticks (1.5 to 3.3 px) lost a third of their colour when their mixed neighbours
    // stayed behind (6 dB at their edges); the widening must not trade one scene for another.
    for (const auto& [name, r] : all_scores()) {
        EXPECT_GE(r.ours.edges.psnr(), r.plain.edges.psnr() - kSame) << name;
        EXPECT_GE(r.ours.whole.psnr(), r.plain.whole.psnr() - kSame) << name;
    }
}

TEST(ViewEdges, InTheHolesBetterThanAFlatFillFromTheFarSideOnEveryScene) {
    // The mean of the far side's nearest pixels has a quarter of one pixel's texture in it: on
    // fine texture it is at least 1.5 dB closer to what the holes hide than a flat fill. (The
    // far side mirrored into the hole was about 1 dB closer on some scenes, and drew chevrons.)
    for (const auto& [name, r] : all_scores()) {
        EXPECT_GE(r.ours.holes.psnr(), r.flat.holes.psnr() + 1.5) << name;
    }
}

TEST(ViewEdges, AMapWhoseNearRegionsAreAPixelTooSmallLosesNothingAgainstThePlainWidening) {
    // Where the picture's colours show a near object's pixels outside its depth, they go with
    // it: the edges come out as with the plain widening of every edge, which restores such a
    // map exactly.
    for (const auto& [name, r] : all_scores()) {
        EXPECT_GE(r.ours_small.edges.psnr(), r.plain_small.edges.psnr() - kSame) << name;
        EXPECT_GE(r.ours_small.whole.psnr(), r.plain_small.whole.psnr() - kSame) << name;
    }
}

// One grey row of a far surface (depth 0.1, colour 50) and a near one (depth 0.9, colour 200)
// from `near_from` to `near_to`, pixel 5 beside it coloured `share` of the way to the near
// colour and pixel 3 `far_step` brighter than the rest of the far side (its texture).
struct EdgeCase {
    const char* what;
    std::ptrdiff_t near_from, near_to;
    float share, far_step;
    bool three_rows;  // the rows above and below hold the same edge
    MixedEdgeRules rules;
    bool moves;  // pixel 5 takes the near depth
};

TEST(MixedEdges, APixelMovesWithTheNearSurfaceWhenMostlyItsColour) {
    constexpr std::size_t kWidth = 14;
    const EdgeCase cases[] = {
        {"a background pixel stays", 6, 13, 0.0f, 0.0f, true, {}, false},
        {"a pixel a third covered stays", 6, 13, 0.3f, 0.0f, true, {}, false},
        {"a pixel two thirds covered moves", 6, 13, 0.7f, 0.0f, true, {}, true},
        {"a near pixel the map gives the far depth moves", 6, 13, 1.0f, 0.0f, false, {}, true},
        {"alone, past the middle by less than the far texture stays",
         6,
         13,
         0.6f,
         60.0f,
         false,
         {},
         false},
        {"along the edge the texture is left out and it moves", 6, 13, 0.6f, 60.0f, true, {}, true},
        {"beside a stick two pixels wide a third covered moves", 6, 7, 0.3f, 0.0f, true, {}, true},
        {"beside a stick four pixels wide a third covered stays",
         6,
         9,
         0.3f,
         0.0f,
         true,
         {},
         false},
        {"an estimated map's stick does not widen plainly", 6, 7, 0.3f, 0.0f, true,
         kEstimatedMapRules, false},
    };
    for (const EdgeCase& c : cases) {
        std::vector<float> colours(kWidth, 50.0f);
        std::vector<float> depths(kWidth, 0.1f);
        for (std::ptrdiff_t x = c.near_from; x <= c.near_to; ++x) {
            colours[static_cast<std::size_t>(x)] = 200.0f;
            depths[static_cast<std::size_t>(x)] = 0.9f;
        }
        colours[3] += c.far_step;
        colours[5] = 50.0f + c.share * 150.0f;
        const std::vector<float> colours2 = colours;
        const std::vector<float> depths2 = depths;
        const float* other_colours = c.three_rows ? colours2.data() : colours.data();
        const float* other_depths = c.three_rows ? depths2.data() : depths.data();
        const EdgeRows rows{{other_colours, colours.data(), other_colours},
                            {other_depths, depths.data(), other_depths}};
        std::vector<float> out(kWidth);
        widen_mixed_edges(rows, kWidth, 1, 0.125f, out.data(), c.rules);
        EXPECT_FLOAT_EQ(out[5], c.moves ? 0.9f : 0.1f) << c.what;
        EXPECT_FLOAT_EQ(out[4], 0.1f) << c.what;  // two pixels off: never
        EXPECT_FLOAT_EQ(out[6], 0.9f) << c.what;  // the near surface keeps its depth
    }
}

}  // namespace
}  // namespace trelmo
