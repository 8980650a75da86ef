// Semi-global matching both ways, the consistency check, the fill and the edge-aware filter.
#include "disparity/stereo_disparity.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <opencv2/calib3d.hpp>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <vector>

#include "base/error.h"
#include "disparity/consistency.h"
#include "disparity/edge_aware_filter.h"
#include "imaging/image_ops.h"

namespace trelmo {

namespace {

// The matching's block and smoothness, for 8-bit luma.
constexpr int kBlock = 3;
constexpr int kP1 = 8 * kBlock * kBlock;
constexpr int kP2 = 32 * kBlock * kBlock;
// The consistency check's tolerance, pixels of the matched copy.
constexpr float kTolerance = 1.0f;
// The luma difference (of 255) at which a consistent pixel is still rejected.
constexpr float kLumaTolerance = 20.0f;

// The picture as 8-bit samples of `format` (L or RGB) in a matrix.
cv::Mat as_mat(const Image& image, PixelFormat format) {
    const int type = format.channels() == 1 ? CV_8UC1 : CV_8UC3;
    cv::Mat m(static_cast<int>(image.height()), static_cast<int>(image.width()), type);
    for (std::size_t y = 0; y < image.height(); ++y) {
        convert_row(image.row(y), image.format(), m.ptr(static_cast<int>(y)), format,
                    image.width());
    }
    return m;
}

PixelFormat guide_format(const Image& image) {
    return image.format().colour_channels() == 1 ? PixelFormat{ColorType::L, 8}
                                                 : PixelFormat{ColorType::RGB, 8};
}

cv::Mat reduced(const cv::Mat& m, cv::Size size) {
    if (m.cols == size.width && m.rows == size.height) {
        return m;
    }
    cv::Mat r;
    cv::resize(m, r, size, 0, 0, cv::INTER_AREA);
    return r;
}

cv::Ptr<cv::StereoSGBM> matcher(int reach) {
    const int count = ((2 * reach + 1 + 15) / 16) * 16;
    auto sgbm = cv::StereoSGBM::create(-reach, count, kBlock, kP1, kP2, -1, 63, 10, 100, 2,
                                       cv::StereoSGBM::MODE_SGBM_3WAY);
    return sgbm;
}

// The columns SGBM leaves without a value at the reference's left edge (where the search would
// leave the other picture): the matched pictures are padded by as many repeated columns there,
// and by the reach at the right edge, where negative disparities would leave it.
int padding(int reach) {
    const int count = ((2 * reach + 1 + 15) / 16) * 16;
    return count - reach;
}

// SGBM's matching of `reference` against `other`: its fixed-point result as pixels of the
// unpadded reference, NaN where it found none; `mirrored` turns the result round.
std::vector<float> matched(cv::StereoSGBM& sgbm, const cv::Mat& reference, const cv::Mat& other,
                           int reach, bool mirrored) {
    const int pad = padding(reach);
    cv::Mat a;
    cv::Mat b;
    cv::copyMakeBorder(reference, a, 0, 0, pad, reach, cv::BORDER_REPLICATE);
    cv::copyMakeBorder(other, b, 0, 0, pad, reach, cv::BORDER_REPLICATE);
    cv::Mat fixed;
    sgbm.compute(a, b, fixed);
    const int cols = reference.cols;
    std::vector<float> out(static_cast<std::size_t>(fixed.rows) * static_cast<std::size_t>(cols));
    const int none = (-reach - 1) * 16;
    for (int y = 0; y < fixed.rows; ++y) {
        const auto* row = fixed.ptr<std::int16_t>(y) + pad;
        float* o = out.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(cols);
        for (int x = 0; x < cols; ++x) {
            const std::int16_t v = row[mirrored ? cols - 1 - x : x];
            o[x] =
                v <= none ? std::numeric_limits<float>::quiet_NaN() : static_cast<float>(v) / 16.0f;
        }
    }
    return out;
}

// The kept values smoothed by the filter from the kept values around them; the filled ones
// stay as the far side gave them.
void smooth(DisparityMap& map, const cv::Mat& guide, const EdgeAwareSettings& settings) {
    std::vector<float> confidence(map.values.size());
    for (std::size_t i = 0; i < confidence.size(); ++i) {
        confidence[i] = map.reliable[i] != 0 ? 1.0f : 0.0f;
    }
    const std::vector<float> filled = map.values;
    FilterGuide g;
    g.pixels = guide.data;
    g.width = static_cast<std::size_t>(guide.cols);
    g.height = static_cast<std::size_t>(guide.rows);
    g.channels = guide.channels();
    edge_aware_smooth(g, map.values.data(), confidence.data(), settings);
    for (std::size_t i = 0; i < filled.size(); ++i) {
        if (map.reliable[i] == 0) {
            map.values[i] = filled[i];
        }
    }
}

// The map brought from the matched copy to the pictures' size: values times the reduction,
// bilinear; the reliability by the nearest pixel.
DisparityMap enlarged(const DisparityMap& m, std::size_t width, std::size_t height) {
    DisparityMap out;
    out.width = width;
    out.height = height;
    const cv::Mat src(static_cast<int>(m.height), static_cast<int>(m.width), CV_32F,
                      const_cast<float*>(m.values.data()));
    cv::Mat big;
    cv::resize(src, big, cv::Size(static_cast<int>(width), static_cast<int>(height)), 0, 0,
               cv::INTER_LINEAR);
    const float k = static_cast<float>(width) / static_cast<float>(m.width);
    out.values.assign(big.begin<float>(), big.end<float>());
    for (float& v : out.values) {
        v *= k;
    }
    const cv::Mat ok(static_cast<int>(m.height), static_cast<int>(m.width), CV_8U,
                     const_cast<std::uint8_t*>(m.reliable.data()));
    cv::Mat big_ok;
    cv::resize(ok, big_ok, big.size(), 0, 0, cv::INTER_NEAREST);
    out.reliable.assign(big_ok.begin<std::uint8_t>(), big_ok.end<std::uint8_t>());
    return out;
}

float percentile(std::vector<float> v, double p) {
    if (v.empty()) {
        return 0.0f;
    }
    const auto k = static_cast<std::size_t>(p * static_cast<double>(v.size() - 1));
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(k), v.end());
    return v[k];
}

void measure(StereoDisparity& s) {
    std::vector<float> kept;
    kept.reserve(s.left.values.size() / 4);
    const std::size_t step = std::max<std::size_t>(1, s.left.values.size() / 1000000);
    std::size_t reliable = 0;
    for (std::size_t i = 0; i < s.left.values.size(); ++i) {
        if (s.left.reliable[i] != 0) {
            ++reliable;
            if (i % step == 0) {
                kept.push_back(s.left.values[i]);
            }
        }
    }
    s.reliable_share = s.left.values.empty() ? 0.0
                                             : static_cast<double>(reliable) /
                                                   static_cast<double>(s.left.values.size());
    s.farthest = percentile(kept, 0.01);
    s.nearest = percentile(kept, 0.99);
}

// The mean colour of pixels [a, b) of a row of `channels` samples per pixel.
std::array<float, 3> mean_colour(const std::uint8_t* row, int channels, std::size_t a,
                                 std::size_t b) {
    std::array<float, 3> sum{0.0f, 0.0f, 0.0f};
    for (std::size_t x = a; x < b; ++x) {
        for (int c = 0; c < channels; ++c) {
            sum[static_cast<std::size_t>(c)] +=
                row[x * static_cast<std::size_t>(channels) + static_cast<std::size_t>(c)];
        }
    }
    for (float& v : sum) {
        v /= static_cast<float>(b - a);
    }
    return sum;
}

float distance(const std::array<float, 3>& p, const std::array<float, 3>& q) {
    return std::abs(p[0] - q[0]) + std::abs(p[1] - q[1]) + std::abs(p[2] - q[2]);
}

// What one camera alone sees is the background behind a near object's edge: in a pair in
// order, the left picture's rejected runs between a farther and a nearer surface look like the
// farther one. Counts the runs between kept pixels whose disparities differ by more than a
// pixel, and those whose colour is nearer the farther side's (three kept pixels each side).
void count_occlusions(StereoDisparity& s, const DisparityMap& m, const cv::Mat& picture) {
    constexpr std::size_t kSide = 3;
    std::size_t runs = 0;
    std::size_t in_order = 0;
    for (std::size_t y = 0; y < m.height; ++y) {
        const float* v = m.values.data() + y * m.width;
        const std::uint8_t* ok = m.reliable.data() + y * m.width;
        const std::uint8_t* row = picture.ptr(static_cast<int>(y));
        const int ch = picture.channels();
        std::size_t x = kSide;
        while (x < m.width) {
            if (ok[x] != 0 || ok[x - 1] == 0) {
                ++x;
                continue;
            }
            const std::size_t a = x;
            while (x < m.width && ok[x] == 0) {
                ++x;
            }
            if (x + kSide > m.width || x - a < 2 || std::abs(v[x] - v[a - 1]) <= 1.0f) {
                continue;
            }
            const auto run = mean_colour(row, ch, a, x);
            const auto left = mean_colour(row, ch, a - kSide, a);
            const auto right = mean_colour(row, ch, x, x + kSide);
            const bool far_left = v[x] > v[a - 1];
            ++runs;
            in_order +=
                distance(run, far_left ? left : right) < distance(run, far_left ? right : left) ? 1
                                                                                                : 0;
        }
    }
    s.occlusion_runs = runs;
    s.occlusions_in_order =
        runs == 0 ? 1.0 : static_cast<double>(in_order) / static_cast<double>(runs);
}

}  // namespace

int default_max_disparity(std::size_t width) {
    return std::max(16, static_cast<int>(std::ceil(0.05 * static_cast<double>(width))));
}

StereoDisparity estimate_disparity(const Image& left, const Image& right,
                                   const DisparitySettings& settings, const CancelToken& cancel) {
    if (left.width() != right.width() || left.height() != right.height()) {
        throw Error("The two pictures of a pair must be of one size.");
    }
    const std::size_t w = left.width();
    const std::size_t h = left.height();
    StereoDisparity s;
    s.max_disparity =
        settings.max_disparity > 0 ? settings.max_disparity : default_max_disparity(w);
    const std::size_t mw = std::min(w, kEstimateWidth);
    const std::size_t mh = std::max<std::size_t>(
        1, static_cast<std::size_t>(std::lround(static_cast<double>(h) * static_cast<double>(mw) /
                                                static_cast<double>(w))));
    s.reduction = static_cast<double>(w) / static_cast<double>(mw);
    const int reach = std::max(
        1, static_cast<int>(std::ceil(static_cast<double>(s.max_disparity) / s.reduction)));
    const cv::Size size(static_cast<int>(mw), static_cast<int>(mh));

    cv::Mat guide_left = as_mat(left, guide_format(left));
    cv::Mat guide_right = as_mat(right, guide_format(right));
    const cv::Mat small_left = reduced(guide_left, size);
    const cv::Mat small_right = reduced(guide_right, size);
    cv::Mat grey_left = small_left;
    cv::Mat grey_right = small_right;
    if (small_left.channels() == 3) {
        cv::cvtColor(small_left, grey_left, cv::COLOR_RGB2GRAY);
        cv::cvtColor(small_right, grey_right, cv::COLOR_RGB2GRAY);
    }
    cancel.check();

    RawDisparities raw;
    raw.width = mw;
    raw.height = mh;
    {
        const auto sgbm = matcher(reach);
        raw.left = matched(*sgbm, grey_left, grey_right, reach, false);
        cancel.check();
        cv::Mat mirrored_left;
        cv::Mat mirrored_right;
        cv::flip(grey_left, mirrored_left, 1);
        cv::flip(grey_right, mirrored_right, 1);
        raw.right = matched(*sgbm, mirrored_right, mirrored_left, reach, true);
        cancel.check();
    }
    const cv::Mat luma_left = grey_left.isContinuous() ? grey_left : grey_left.clone();
    const cv::Mat luma_right = grey_right.isContinuous() ? grey_right : grey_right.clone();
    raw.left_luma = luma_left.data;
    raw.right_luma = luma_right.data;
    raw.luma_tolerance = kLumaTolerance;
    CheckedPair checked = check_consistency(raw, kTolerance);
    count_occlusions(s, checked.left, small_left);
    const EdgeAwareSettings matched_filter{6.0, 24.0, 3};
    smooth(checked.left, small_left, matched_filter);
    smooth(checked.right, small_right, matched_filter);
    cancel.check();
    if (mw == w) {
        s.left = std::move(checked.left);
        s.right = std::move(checked.right);
    } else {
        s.left = enlarged(checked.left, w, h);
        s.right = enlarged(checked.right, w, h);
        const EdgeAwareSettings full_filter{std::max(2.0, s.reduction), 24.0, 2};
        smooth(s.left, guide_left, full_filter);
        smooth(s.right, guide_right, full_filter);
    }
    measure(s);
    return s;
}

}  // namespace trelmo
