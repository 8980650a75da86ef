// Patch matching along a row, to a tenth of a pixel.
#include "align/key_subject.h"

#include <algorithm>
#include <cmath>
#include <opencv2/imgproc.hpp>

#include "align/feature_match.h"

namespace trelmo::align {

namespace {

// `frame` (8-bit) resampled (OpenCV's cubic) at the points of the aligned grid
// x = x0 ... x0 + cols - 1, y = ky - r ... ky + r, through the inverse of `to_aligned`, as
// floats; only the part of the frame the points fall in is converted.
cv::Mat resampled(const cv::Mat& frame, const Similarity& to_aligned, double x0, double ky,
                  int cols) {
    const int r = kKeyRadius;
    const std::array<double, 6> m = to_aligned.inverse();
    cv::Mat mx(2 * r + 1, cols, CV_32FC1), my(2 * r + 1, cols, CV_32FC1);
    double left = 1e300, right = -1e300, top = 1e300, bottom = -1e300;
    for (int v = 0; v < 2 * r + 1; ++v) {
        const double y = ky - r + v;
        for (int u = 0; u < cols; ++u) {
            const double x = x0 + u;
            const double sx = m[0] * x + m[1] * y + m[2];
            const double sy = m[3] * x + m[4] * y + m[5];
            left = std::min(left, sx);
            right = std::max(right, sx);
            top = std::min(top, sy);
            bottom = std::max(bottom, sy);
            mx.at<float>(v, u) = static_cast<float>(sx);
            my.at<float>(v, u) = static_cast<float>(sy);
        }
    }
    const int ox = std::clamp(static_cast<int>(std::floor(left)) - 3, 0, frame.cols - 1);
    const int oy = std::clamp(static_cast<int>(std::floor(top)) - 3, 0, frame.rows - 1);
    const int ex = std::clamp(static_cast<int>(std::ceil(right)) + 4, ox + 1, frame.cols);
    const int ey = std::clamp(static_cast<int>(std::ceil(bottom)) + 4, oy + 1, frame.rows);
    cv::Mat part;
    frame(cv::Range(oy, ey), cv::Range(ox, ex)).convertTo(part, CV_32F);
    mx -= static_cast<float>(ox);
    my -= static_cast<float>(oy);
    cv::Mat out;
    cv::remap(part, out, mx, my, cv::INTER_CUBIC, cv::BORDER_REPLICATE);
    return out;
}

// The best offset of `patch` in `strip` (both float), with the parabola's fraction.
KeyMatch best_offset(const cv::Mat& strip, const cv::Mat& patch) {
    cv::Mat score;
    cv::matchTemplate(strip, patch, score, cv::TM_CCOEFF_NORMED);
    double best = 0.0;
    cv::Point at;
    cv::minMaxLoc(score, nullptr, &best, nullptr, &at);
    double fraction = 0.0;
    if (at.x > 0 && at.x < score.cols - 1) {
        const double l = score.at<float>(0, at.x - 1);
        const double c = score.at<float>(0, at.x);
        const double rr = score.at<float>(0, at.x + 1);
        const double d = l - 2.0 * c + rr;
        fraction = d < 0.0 ? std::clamp(0.5 * (l - rr) / d, -0.5, 0.5) : 0.0;
    }
    return KeyMatch{at.x + fraction, best};
}

// The best score of `patch` in `strip` at least kRivalDistance px from `found`'s offset.
void rival_of(const cv::Mat& strip, const cv::Mat& patch, KeyMatch& found) {
    cv::Mat score;
    cv::matchTemplate(strip, patch, score, cv::TM_CCOEFF_NORMED);
    const long at = std::lround(found.offset);
    for (int x = 0; x < score.cols; ++x) {
        const double s = score.at<float>(0, x);
        if (std::abs(x - at) >= kRivalDistance && s > found.rival) {
            found.rival = s;
            found.rival_distance = static_cast<int>(std::abs(x - at));
        }
    }
}

}  // namespace

KeyMatch match_key(const Image& reference, const Image& frame, const Similarity& to_aligned,
                   double kx, double ky, double low, double high) {
    const cv::Mat ref = luma_mat(reference);
    const cv::Mat img = luma_mat(frame);
    const int r = kKeyRadius;
    const cv::Mat patch = resampled(ref, Similarity{}, kx - r, ky, 2 * r + 1);
    Similarity through = to_aligned;
    through.tx = 0.0;
    const double lo = std::floor(low);
    const int span = static_cast<int>(std::ceil(high) - lo) + 1;
    const cv::Mat strip = resampled(img, through, kx - r + lo, ky, span + 2 * r);
    KeyMatch found = best_offset(strip, patch);
    rival_of(strip, patch, found);
    found.offset += lo;
    // The parabola is biased by a fraction of its offset: match again where it points, over
    // a few pixels, until the correction is small.
    for (int pass = 0; pass < 4; ++pass) {
        const cv::Mat near =
            resampled(img, through, kx - r + found.offset - 2.0, ky, 4 + 2 * r + 1);
        const KeyMatch again = best_offset(near, patch);
        const double correction = again.offset - 2.0;
        found.offset += correction;
        found.score = again.score;
        if (std::abs(correction) < 0.01) {
            break;
        }
    }
    return found;
}

}  // namespace trelmo::align
