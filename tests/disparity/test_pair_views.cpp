// Views made from a stereo pair, scored against the true views of a rendered scene: over the
// whole picture, a 3-pixel band along depth edges and the areas that only one camera sees; the
// areas only the right camera sees against warping the left picture alone with the true
// disparities, and everything against a careful reference made apart (SGBM both ways at full
// size with OpenCV's own check and ours, the far-side fill, the disparity warped into the view
// and both pictures sampled back where each sees the point).
#include "views/pair_views.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <opencv2/calib3d.hpp>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "disparity/stereo_disparity.h"
#include "support/test_support.h"
#include "views/depth_row.h"
#include "views/hole_fill.h"
#include "views/row_warp.h"
#include "views/true_scene.h"
#include "views/view_scene.h"

namespace trelmo {
namespace {

// Scores views made between two cameras against the true views of a scene whose geometry is known.
// figures() does all the work once: it renders both pictures, obtains disparity maps in three
// ways, makes the views and keeps their scores, which the tests then only compare. All maps follow
// one convention: a disparity is kBaseline * (depth - focus), larger is nearer, and a point at x
// in the left picture lies at x - alpha * d in the view at alpha and at x - d in the right
// picture. Pictures and maps are kW by kH throughout, and the helpers rely on that without
// checking.
constexpr double kBaseline = 20.0;
constexpr std::size_t kViews = 5;
constexpr std::size_t kW = 256;
constexpr std::size_t kH = 96;

// With the focus at 0.4 the background has disparity 20 * (0.1 - 0.4) = -6, the box at 0.9 has 10
// and the narrow bar at 0.8 has 8. The sloping plane runs from depth 0.3 at x = 30 to 0.7 at x =
// 100, so from -2 to 6. The bar is under 4 pixels wide yet moves 14 pixels against the background,
// which makes it the hard case for matching.
test::TrueScene pair_scene() {
    test::TrueScene s{kW, kH, 0.4, {}};
    const auto everywhere = [](double, double) { return true; };
    s.planes.push_back({0.1, 0.0, everywhere, test::noise_texture({110, 120, 100}, 2.5, 60, 11)});
    s.planes.push_back({0.3 - 0.4 * 30.0 / 70.0, 0.4 / 70.0, test::box(30, 100, 10, 60),
                        test::noise_texture({170, 140, 100}, 3.0, 60, 12)});
    s.planes.push_back({0.9, 0.0, test::box(140.3, 200.6, 30.2, 80.5),
                        test::noise_texture({80, 90, 170}, 2.2, 60, 13)});
    s.planes.push_back({0.8, 0.0, test::box(215.4, 219.1, 5, 90),
                        test::noise_texture({220, 200, 90}, 2.0, 30, 14)});
    return s;
}

// The coefficient of the view at alpha between the left camera (+b/2) and the right (-b/2).
double coefficient(double alpha) {
    // Alpha 0 gives 10, alpha 0.25 gives 10 - 5 = 5 and alpha 1 gives -10, so equal steps of alpha
    // are equal steps between the cameras.
    return kBaseline / 2 - alpha * kBaseline;
}

// For each pixel of the view at c it finds the plane seen there and takes x back to that plane's
// own coordinate before asking for the depth. On the sloping plane the depth changes with x, so
// using the view's x directly would give a wrong disparity.
std::vector<float> true_disparity(const test::TrueScene& s, double c) {
    std::vector<float> d(kW * kH);
    for (std::size_t y = 0; y < kH; ++y) {
        for (std::size_t x = 0; x < kW; ++x) {
            const auto X = static_cast<double>(x);
            const std::size_t k = s.seen(c, X, static_cast<double>(y));
            d[y * kW + x] =
                static_cast<float>(kBaseline * (s.depth_at(k, s.source_x(k, c, X)) - s.focus));
        }
    }
    return d;
}

// The result is packed with three values per pixel and no gap between rows, so row y starts at y *
// kW * 3. Rows are read through row() and no layout of the image is assumed.
std::vector<float> floats(const Image& im) {
    std::vector<float> f(kW * kH * 3);
    for (std::size_t y = 0; y < kH; ++y) {
        for (std::size_t i = 0; i < kW * 3; ++i) {
            f[y * kW * 3 + i] = im.row(y)[i];
        }
    }
    return f;
}

Image from_floats(const std::vector<float>& f) {
    Image im(kW, kH, PixelFormat{ColorType::RGB, 8});
    for (std::size_t y = 0; y < kH; ++y) {
        for (std::size_t i = 0; i < kW * 3; ++i) {
            // Adding 0.5 before the cast, which cuts off the fraction, rounds to the nearest
            // value. The clamp comes first, so the largest sum is 255.5, which still becomes 255
            // and cannot overflow the byte.
            im.row(y)[i] =
                static_cast<std::uint8_t>(std::clamp(f[y * kW * 3 + i], 0.0f, 255.0f) + 0.5f);
        }
    }
    return im;
}

// The left picture alone warped into the view at alpha with the view maker's warp and fill.
Image left_alone(const Image& left, const std::vector<float>& d, double alpha) {
    const std::vector<float> c = floats(left);
    std::vector<float> out(kW * kH * 3);
    std::vector<float> wide(kW), shift(kW), z(kW);
    for (std::size_t y = 0; y < kH; ++y) {
        // The edge step takes the rows above and below as well; at the top and bottom of the
        // picture the row itself stands in for the missing one.
        const std::size_t a = y > 0 ? y - 1 : y;
        const std::size_t b = y + 1 < kH ? y + 1 : y;
        EdgeRows e{{c.data() + a * kW * 3, c.data() + y * kW * 3, c.data() + b * kW * 3},
                   {d.data() + a * kW, d.data() + y * kW, d.data() + b * kW}};
        widen_mixed_edges(e, kW, 3, 1.0f, wide.data());
        // The factor is -alpha because a left pixel moves left by alpha times its disparity: with
        // d = 10 and alpha = 0.5 by 5 pixels. The z row written here is what the fill below works
        // from, so the warp has to come first.
        warp_row(c.data() + y * kW * 3, wide.data(), kW, 3, static_cast<float>(-alpha), 0.0f,
                 shift.data(), out.data() + y * kW * 3, z.data());
        fill_holes(out.data() + y * kW * 3, z.data(), kW, 3, 1.0f);
    }
    return from_floats(out);
}

// --- The reference, made apart from the program's code. ---

std::vector<float> reference_sgbm(const cv::Mat& a, const cv::Mat& b, bool mirrored) {
    constexpr int kReach = 16;
    constexpr int kCount = 48;
    // Disparities from -16 to 31 are searched, which covers the scene's -6 to 10. A pixel at x is
    // matched at x - d, so up to 31 columns to its left and 16 to its right are needed. OpenCV
    // gives no disparity where that range leaves the picture; the padding moves those columns
    // outside the part that is read.
    constexpr int kPad = kCount - kReach;
    cv::Mat pa, pb, fixed;
    cv::copyMakeBorder(a, pa, 0, 0, kPad, kReach, cv::BORDER_REPLICATE);
    cv::copyMakeBorder(b, pb, 0, 0, kPad, kReach, cv::BORDER_REPLICATE);
    // The two smoothness penalties are 8 and 32 times the block area of 5 * 5 pixels, so 200 for a
    // step of one disparity and 800 for a larger one; the second must be the greater.
    auto sgbm = cv::StereoSGBM::create(-kReach, kCount, 5, 8 * 25, 32 * 25, 1, 63, 10, 100, 2,
                                       cv::StereoSGBM::MODE_SGBM_3WAY);
    sgbm->compute(pa, pb, fixed);
    std::vector<float> d(kW * kH);
    for (std::size_t y = 0; y < kH; ++y) {
        const auto* row = fixed.ptr<std::int16_t>(static_cast<int>(y)) + kPad;
        for (std::size_t x = 0; x < kW; ++x) {
            const std::int16_t v = row[mirrored ? kW - 1 - x : x];
            // OpenCV's values are in sixteenths of a pixel, so 160 means 10. Unmatched pixels get
            // one whole step below the minimum, (-16 - 1) * 16 = -272, which is under -256 and
            // becomes NAN for reference_check to reject.
            d[y * kW + x] = v < -kReach * 16 ? NAN : static_cast<float>(v) / 16.0f;
        }
    }
    return d;
}

// Each map checked against the other (within a pixel), the rest filled from the far side.
void reference_check(std::vector<float>& own, const std::vector<float>& other, float sign) {
    std::vector<bool> ok(own.size());
    for (std::size_t y = 0; y < kH; ++y) {
        for (std::size_t x = 0; x < kW; ++x) {
            const float d = own[y * kW + x];
            // A pixel without a disparity gets the partner -1 and fails the bounds test. If the
            // partner has none, the difference is NAN, and the comparison with 1 is false, so that
            // fails too.
            const long u = std::isfinite(d) ? std::lround(static_cast<float>(x) + sign * d) : -1;
            ok[y * kW + x] = u >= 0 && u < static_cast<long>(kW) &&
                             std::abs(other[y * kW + static_cast<std::size_t>(u)] - d) <= 1.0f;
        }
        for (std::size_t x = 0; x < kW;) {
            if (ok[y * kW + x]) {
                ++x;
                continue;
            }
            const std::size_t a = x;
            while (x < kW && !ok[y * kW + x]) {
                ++x;
            }
            // A run between two good pixels takes the smaller disparity, the farther surface:
            // between 10 and -6 it becomes -6. A run at a border has one neighbour to take, and a
            // row with no good pixel becomes 0. No NAN is left afterwards, which reference_view
            // needs for its rounding.
            float fill = 0.0f;
            if (a > 0 && x < kW) {
                fill = std::min(own[y * kW + a - 1], own[y * kW + x]);
            } else if (a > 0) {
                fill = own[y * kW + a - 1];
            } else if (x < kW) {
                fill = own[y * kW + x];
            }
            for (std::size_t i = a; i < x; ++i) {
                own[y * kW + i] = fill;
            }
        }
    }
}

float bilinear(const Image& im, double x, std::size_t y, int c) {
    const double u = std::clamp(x, 0.0, static_cast<double>(kW - 1));
    // Limiting i to kW - 2 keeps i + 1 inside the row. At the last column, u = 255, this gives i =
    // 254 and f = 1, so the last pixel is returned whole.
    const auto i = std::min(kW - 2, static_cast<std::size_t>(u));
    const double f = u - static_cast<double>(i);
    return static_cast<float>((1 - f) * im.row(y)[i * 3 + c] + f * im.row(y)[(i + 1) * 3 + c]);
}

// The view at alpha: the left disparity warped into the view (the nearer winning), one-pixel
// cracks closed, then each picture sampled where the view's point lies in it, kept where that
// picture's own disparity agrees, blended by distance; what neither sees filled flat from the
// far side.
Image reference_view(const Image& left, const Image& right, const std::vector<float>& dl,
                     const std::vector<float>& dr, double alpha) {
    std::vector<float> out(kW * kH * 3);
    for (std::size_t y = 0; y < kH; ++y) {
        // Minus infinity marks a column that nothing has reached, and any real disparity wins over
        // it in the maximum. Both maps are thrown in: with alpha 0.5 and d = 10 a point at 100 in
        // the left picture and 90 in the right lands on 95 from either side.
        std::vector<float> dv(kW, -INFINITY);
        for (std::size_t x = 0; x < kW; ++x) {
            const float d = dl[y * kW + x];
            const long X = std::lround(static_cast<double>(x) - alpha * d);
            if (X >= 0 && X < static_cast<long>(kW)) {
                dv[static_cast<std::size_t>(X)] = std::max(dv[static_cast<std::size_t>(X)], d);
            }
            const float e = dr[y * kW + x];
            const long Y = std::lround(static_cast<double>(x) + (1 - alpha) * e);
            if (Y >= 0 && Y < static_cast<long>(kW)) {
                dv[static_cast<std::size_t>(Y)] = std::max(dv[static_cast<std::size_t>(Y)], e);
            }
        }
        for (std::size_t x = 1; x + 1 < kW; ++x) {
            if (dv[x] == -INFINITY) {
                // The smaller neighbour is taken, so a crack gets the farther surface. In a wider
                // gap one neighbour is still minus infinity and the minimum stays there, so only
                // single columns are closed.
                dv[x] = std::min(dv[x - 1], dv[x + 1]);
            }
        }
        std::vector<bool> seen(kW, false);
        for (std::size_t x = 0; x < kW; ++x) {
            if (dv[x] == -INFINITY) {
                continue;
            }
            // These undo the warp: the view's column 95 with d = 10 and alpha 0.5 goes back to 100
            // on the left and 90 on the right. If a picture's own disparity there differs by more
            // than a pixel, it shows another surface, and its colour must not be used.
            const double xl = static_cast<double>(x) + alpha * dv[x];
            const double xr = static_cast<double>(x) - (1 - alpha) * dv[x];
            const auto li = static_cast<long>(std::lround(xl));
            const auto ri = static_cast<long>(std::lround(xr));
            const bool in_l = li >= 0 && li < static_cast<long>(kW) &&
                              std::abs(dl[y * kW + static_cast<std::size_t>(li)] - dv[x]) <= 1.0f;
            const bool in_r = ri >= 0 && ri < static_cast<long>(kW) &&
                              std::abs(dr[y * kW + static_cast<std::size_t>(ri)] - dv[x]) <= 1.0f;
            // Where both pictures see the point, the nearer camera counts more: alpha 0.25 gives
            // 0.75 left and 0.25 right. Where one sees it, that one counts fully, and with neither
            // the pixel waits for the fill.
            const double wl = in_l && in_r ? 1 - alpha : in_l ? 1.0 : 0.0;
            const double wr = in_l && in_r ? alpha : in_r ? 1.0 : 0.0;
            if (wl + wr == 0.0) {
                continue;
            }
            for (int c = 0; c < 3; ++c) {
                out[(y * kW + x) * 3 + c] = static_cast<float>(wl * bilinear(left, xl, y, c) +
                                                               wr * bilinear(right, xr, y, c));
            }
            seen[x] = true;
        }
        for (std::size_t x = 0; x < kW; ++x) {
            if (seen[x]) {
                continue;
            }
            std::size_t a = x;
            while (x < kW && !seen[x]) {
                ++x;
            }
            // The test for x == kW comes before dv[x] is read, which would otherwise be past the
            // end. A run starting at column 0 uses its right neighbour; if the whole row is
            // unseen, from equals kW, the loop below does not run and the row stays black.
            const bool use_left = a > 0 && (x == kW || dv[a - 1] <= dv[x]);
            const std::size_t from = use_left ? a - 1 : x;
            for (std::size_t i = a; i < x && from < kW; ++i) {
                for (int c = 0; c < 3; ++c) {
                    out[(y * kW + i) * 3 + c] = out[(y * kW + from) * 3 + c];
                }
            }
        }
    }
    return from_floats(out);
}

cv::Mat grey(const Image& im) {
    cv::Mat m(static_cast<int>(kH), static_cast<int>(kW), CV_8UC3);
    for (std::size_t y = 0; y < kH; ++y) {
        std::copy(im.row(y), im.row(y) + kW * 3, m.ptr(static_cast<int>(y)));
    }
    cv::Mat g;
    // The image's channels are in the order RGB, not OpenCV's customary BGR, so the conversion has
    // to name it or red and blue would get each other's weights.
    cv::cvtColor(m, g, cv::COLOR_RGB2GRAY);
    return g;
}

// Each member gathers squared errors over its own part of the picture. The parts overlap:
// right_only lies within one_camera, and both lie within whole.
struct ViewScores {
    double alpha = 0;
    test::SquaredError whole, band, one_camera, right_only;
};

ViewScores score(const test::TrueScene& s, double alpha, const Image& got) {
    const double c = coefficient(alpha);
    const Image truth = s.view(c);
    const std::vector<bool> not_left = s.unseen_from(c, coefficient(0));
    const std::vector<bool> not_right = s.unseen_from(c, coefficient(1));
    std::vector<bool> one(kW * kH), right_only(kW * kH);
    for (std::size_t i = 0; i < one.size(); ++i) {
        // Unequal flags mean that exactly one camera sees the pixel. What neither sees is left out
        // of both masks, as no picture holds its true colour.
        one[i] = not_left[i] != not_right[i];
        right_only[i] = not_left[i] && !not_right[i];
    }
    ViewScores r;
    r.alpha = alpha;
    r.whole.add(got, truth, {});
    r.band.add(got, truth, s.edge_band(c));
    r.one_camera.add(got, truth, one);
    r.right_only.add(got, truth, right_only);
    return r;
}

// The four lists run in step: index i is view i + 1 at the same alpha in each, so the tests can
// compare them entry by entry.
struct Figures {
    std::vector<ViewScores> ours, reference, left_true, true_maps;
};

const Figures& figures() {
    // A local static is initialised once, on the first call, so whichever test runs first does the
    // work and each test can also run alone.
    static const Figures f = [] {
        const test::TrueScene s = pair_scene();
        const Image left = s.view(coefficient(0));
        const Image right = s.view(coefficient(1));
        const StereoDisparity maps = estimate_disparity(left, right, {});
        test::TempDir dir;
        PairViewsJob job;
        job.left = &left;
        job.right = &right;
        // The job holds bare pointers to the maps and pictures, so these locals must outlive the
        // calls to make_pair_views.
        job.left_disparity = maps.left.values.data();
        job.right_disparity = maps.right.values.data();
        job.outputs = test::view_paths(dir, kViews, "png");
        make_pair_views(job);
        const auto views = test::read_views(job.outputs);

        std::vector<float> ref_l = reference_sgbm(grey(left), grey(right), false);
        // Both pictures are mirrored and swapped to get the right picture's map. A point at x on
        // the right is at x + d on the left; mirrored, that becomes a shift by -d, the same
        // direction as in the first call, so the same search range serves and the signs agree.
        cv::Mat gl, gr;
        cv::flip(grey(left), gl, 1);
        cv::flip(grey(right), gr, 1);
        std::vector<float> ref_r = reference_sgbm(gr, gl, true);
        // reference_check overwrites the map it checks. The right map has to be tested against
        // what the left matching found, not against values filled in by the call before.
        const std::vector<float> raw_l = ref_l;
        reference_check(ref_l, ref_r, -1.0f);
        reference_check(ref_r, raw_l, 1.0f);
        const std::vector<float> true_l = true_disparity(s, coefficient(0));

        // The same views made with the true maps: what the synthesis gives without the
        // estimate's errors.
        const std::vector<float> true_r = true_disparity(s, coefficient(1));
        test::TempDir true_dir;
        PairViewsJob with_truth = job;
        with_truth.left_disparity = true_l.data();
        with_truth.right_disparity = true_r.data();
        with_truth.outputs = test::view_paths(true_dir, kViews, "png");
        make_pair_views(with_truth);
        const auto true_views = test::read_views(with_truth.outputs);

        Figures r;
        for (std::size_t v = 1; v <= kViews; ++v) {
            // Views are numbered from 1 and the lists from 0, hence v - 1 when the pictures are
            // fetched.
            const double a = pair_view_position(v, kViews, 1.0);
            r.true_maps.push_back(score(s, a, true_views[v - 1]));
            r.ours.push_back(score(s, a, views[v - 1]));
            r.reference.push_back(score(s, a, reference_view(left, right, ref_l, ref_r, a)));
            r.left_true.push_back(score(s, a, left_alone(left, true_l, a)));
            std::printf(
                "view %zu (alpha %.2f): whole %.2f (reference %.2f, left alone %.2f) | edge band "
                "%.2f (%.2f, %.2f) | one camera %.2f (%.2f, %.2f) | right only %.2f (%.2f, %.2f)\n",
                v, a, r.ours.back().whole.psnr(), r.reference.back().whole.psnr(),
                r.left_true.back().whole.psnr(), r.ours.back().band.psnr(),
                r.reference.back().band.psnr(), r.left_true.back().band.psnr(),
                r.ours.back().one_camera.psnr(), r.reference.back().one_camera.psnr(),
                r.left_true.back().one_camera.psnr(), r.ours.back().right_only.psnr(),
                r.reference.back().right_only.psnr(), r.left_true.back().right_only.psnr());
            std::printf(
                "  with the true maps: whole %.2f | edge band %.2f | one camera %.2f | "
                "right only %.2f\n",
                r.true_maps.back().whole.psnr(), r.true_maps.back().band.psnr(),
                r.true_maps.back().one_camera.psnr(), r.true_maps.back().right_only.psnr());
        }
        return r;
    }();
    return f;
}

TEST(PairViews, WhereOnlyTheRightCameraSeesTheViewsBeatTheLeftPictureWarpedByTheTrueMap) {
    // With the estimated maps the strips only the right camera sees (4 to 12 pixels wide here,
    // all of them beside a depth edge) come out 3.2 to 7.6 dB better than the left picture
    // warped with the true map; with the true maps 15 to 26 dB better.
    const Figures& f = figures();
    // The two outer views are passed over because they stand at the cameras themselves. An area
    // without samples would make the comparison empty, so that is ruled out first.
    for (std::size_t i = 1; i + 1 < kViews; ++i) {
        ASSERT_GT(f.ours[i].right_only.samples, 0u);
        // 3 dB means about half the mean squared error of the left picture alone, and the 10 dB
        // asked for with the true maps a tenth of it.
        EXPECT_GE(f.ours[i].right_only.psnr(), f.left_true[i].right_only.psnr() + 3.0)
            << "view " << i + 1;
        EXPECT_GE(f.true_maps[i].right_only.psnr(), f.left_true[i].right_only.psnr() + 10.0)
            << "view " << i + 1;
    }
}

TEST(PairViews, EverywhereWithinOneAndAHalfDecibelsOfACarefulReference) {
    const Figures& f = figures();
    for (std::size_t i = 0; i < kViews; ++i) {
        // 1.5 dB less than the reference allows a mean squared error of up to about 1.41 times its
        // own.
        EXPECT_GE(f.ours[i].whole.psnr(), f.reference[i].whole.psnr() - 1.5) << i + 1;
        EXPECT_GE(f.ours[i].band.psnr(), f.reference[i].band.psnr() - 1.5) << i + 1;
        // A view may have no pixel that just one camera sees, and then there is no score to
        // compare.
        if (f.ours[i].one_camera.samples > 0) {
            EXPECT_GE(f.ours[i].one_camera.psnr(), f.reference[i].one_camera.psnr() - 1.5) << i + 1;
        }
    }
}

TEST(PairViews, TheOutermostViewsAreTheCamerasPictures) {
    const Figures& f = figures();
    // For 8-bit values 40 dB is a mean squared error of 255 * 255 / 10000, about 6.5, or some 2.5
    // levels per sample. The pictures must come back nearly unchanged, but not bit for bit.
    EXPECT_GT(f.ours.front().whole.psnr(), 40.0);
    EXPECT_GT(f.ours.back().whole.psnr(), 40.0);
}

}  // namespace
}  // namespace trelmo
