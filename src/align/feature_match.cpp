// Finding, matching and refining the features of two frames.
#include "align/feature_match.h"

#include <algorithm>
#include <cmath>
#include <opencv2/calib3d.hpp>
#include <opencv2/features2d.hpp>
#include <opencv2/imgproc.hpp>

namespace trelmo::align {

namespace {

constexpr int kFeatures = 3000;
constexpr float kRatio = 0.8f;           // nearest over second nearest descriptor distance
constexpr double kEpipolarPixels = 1.5;  // RANSAC threshold, reduced pixels
constexpr int kPatchRadius = 7;          // refinement template: 15 x 15 full-size pixels
constexpr double kMinScore = 0.8;        // normalised correlation a refined match must reach
constexpr std::size_t kMostRefined = 800;
// A match is sure when no other peak of its patch's correlation along the row, at least
// kRivalPixels from its own, comes within kRivalMargin of it. The row is searched over a
// quarter of the frame's width each side, the widest disparity the key is looked for in, on
// the reduced copies.
constexpr int kRivalPixels = 3;
constexpr double kRivalMargin = 0.1;

// The sub-pixel offset of a peak from three samples around it.
double parabola_peak(double left, double centre, double right) {
    const double d = left - 2.0 * centre + right;
    if (!(d < 0.0)) {
        return 0.0;
    }
    return std::clamp(0.5 * (left - right) / d, -0.5, 0.5);
}

// Whether the match's neighbourhood has a rival along the row, seen on the reduced copies
// (a wider neighbourhood, and a quarter of the cost at a camera's size): a local maximum of
// its correlation along the second frame's row, at least kRivalPixels from the match's own
// peak, that comes within kRivalMargin of it.
bool has_rival(const Features& f0, const Features& f1, const Match& m) {
    const int r = kPatchRadius;
    const int x0 = static_cast<int>(std::lround((m.x0 + 0.5) * f0.scale - 0.5));
    const int y0 = static_cast<int>(std::lround((m.y0 + 0.5) * f0.scale - 0.5));
    const int x1 = static_cast<int>(std::lround((m.x1 + 0.5) * f1.scale - 0.5));
    const int y1 = static_cast<int>(std::lround((m.y1 + 0.5) * f1.scale - 0.5));
    const cv::Mat& img0 = f0.reduced;
    const cv::Mat& img1 = f1.reduced;
    const int reach = img1.cols / 4;
    const int left = std::max(0, x1 - reach - r);
    const int right = std::min(img1.cols - 1, x1 + reach + r);
    if (x0 - r < 0 || y0 - r < 0 || x0 + r >= img0.cols || y0 + r >= img0.rows || y1 - r < 0 ||
        y1 + r >= img1.rows || x1 - r < left || x1 + r > right) {
        return false;
    }
    const cv::Mat patch = img0(cv::Rect(x0 - r, y0 - r, 2 * r + 1, 2 * r + 1));
    const cv::Mat strip = img1(cv::Rect(left, y1 - r, right - left + 1, 2 * r + 1));
    cv::Mat score;
    cv::matchTemplate(strip, patch, score, cv::TM_CCOEFF_NORMED);
    const float* s = score.ptr<float>(0);
    const int at = x1 - r - left;
    double own = s[at];
    for (int k = std::max(0, at - 1); k <= std::min(score.cols - 1, at + 1); ++k) {
        own = std::max(own, static_cast<double>(s[k]));
    }
    for (int k = 1; k + 1 < score.cols; ++k) {
        if (std::abs(k - at) >= kRivalPixels && s[k] >= s[k - 1] && s[k] >= s[k + 1] &&
            s[k] > own - kRivalMargin) {
            return true;
        }
    }
    return false;
}

// Refines a match at full size: the patch around the first frame's point is looked for near
// the predicted point of the second. False when the patch is plain, lies at an edge or is
// not found with confidence.
bool refine(const cv::Mat& img0, const cv::Mat& img1, double px0, double py0, double px1,
            double py1, int search, Match& out) {
    const int cx0 = static_cast<int>(std::lround(px0));
    const int cy0 = static_cast<int>(std::lround(py0));
    const int cx1 = static_cast<int>(std::lround(px1));
    const int cy1 = static_cast<int>(std::lround(py1));
    const int r = kPatchRadius;
    const int s = r + search;
    if (cx0 - r < 0 || cy0 - r < 0 || cx0 + r >= img0.cols || cy0 + r >= img0.rows || cx1 - s < 0 ||
        cy1 - s < 0 || cx1 + s >= img1.cols || cy1 + s >= img1.rows) {
        return false;
    }
    const cv::Mat patch = img0(cv::Rect(cx0 - r, cy0 - r, 2 * r + 1, 2 * r + 1));
    cv::Scalar mean, dev;
    cv::meanStdDev(patch, mean, dev);
    if (dev[0] < 4.0) {
        return false;
    }
    const cv::Mat area = img1(cv::Rect(cx1 - s, cy1 - s, 2 * s + 1, 2 * s + 1));
    cv::Mat score;
    cv::matchTemplate(area, patch, score, cv::TM_CCOEFF_NORMED);
    double best = 0.0;
    cv::Point at;
    cv::minMaxLoc(score, nullptr, &best, nullptr, &at);
    if (best < kMinScore || at.x == 0 || at.y == 0 || at.x == score.cols - 1 ||
        at.y == score.rows - 1) {
        return false;
    }
    const double dx = parabola_peak(score.at<float>(at.y, at.x - 1), score.at<float>(at.y, at.x),
                                    score.at<float>(at.y, at.x + 1));
    const double dy = parabola_peak(score.at<float>(at.y - 1, at.x), score.at<float>(at.y, at.x),
                                    score.at<float>(at.y + 1, at.x));
    out = Match{static_cast<double>(cx0), static_cast<double>(cy0), cx1 - search + at.x + dx,
                cy1 - search + at.y + dy};
    return true;
}

}  // namespace

cv::Mat luma_mat(const Image& luma) {
    return cv::Mat(static_cast<int>(luma.height()), static_cast<int>(luma.width()), CV_8UC1,
                   const_cast<std::uint8_t*>(luma.data()), luma.row_bytes());
}

Features detect_features(const Image& luma) {
    Features f;
    const cv::Mat full = luma_mat(luma);
    const double side = static_cast<double>(std::max(luma.width(), luma.height()));
    f.scale = std::min(1.0, kFeatureSide / side);
    cv::Mat reduced;
    if (f.scale < 1.0) {
        cv::resize(full, reduced, cv::Size(), f.scale, f.scale, cv::INTER_AREA);
    } else {
        reduced = full.clone();
    }
    cv::Ptr<cv::ORB> orb = cv::ORB::create(kFeatures);
    orb->detectAndCompute(reduced, cv::noArray(), f.points, f.descriptors);
    f.reduced = reduced;
    return f;
}

std::vector<Match> match_frames(const Features& f0, const Features& f1, const Image& luma0,
                                const Image& luma1) {
    std::vector<Match> refined;
    if (f0.points.size() < 8 || f1.points.size() < 8) {
        return refined;
    }
    cv::BFMatcher matcher(cv::NORM_HAMMING);
    std::vector<std::vector<cv::DMatch>> knn;
    matcher.knnMatch(f0.descriptors, f1.descriptors, knn, 2);
    std::vector<cv::DMatch> good;
    for (const auto& m : knn) {
        if (m.size() == 2 && m[0].distance < kRatio * m[1].distance) {
            good.push_back(m[0]);
        }
    }
    if (good.size() < 8) {
        return refined;
    }
    std::vector<cv::Point2f> p0, p1;
    for (const cv::DMatch& m : good) {
        p0.push_back(f0.points[static_cast<std::size_t>(m.queryIdx)].pt);
        p1.push_back(f1.points[static_cast<std::size_t>(m.trainIdx)].pt);
    }
    std::vector<unsigned char> inlier;
    const cv::Mat fundamental =
        cv::findFundamentalMat(p0, p1, cv::FM_RANSAC, kEpipolarPixels, 0.999, 5000, inlier);
    if (fundamental.empty()) {
        return refined;
    }
    std::vector<std::size_t> kept;
    for (std::size_t i = 0; i < good.size(); ++i) {
        if (inlier[i] != 0) {
            kept.push_back(i);
        }
    }
    // The closest descriptors first, when there are more than the refinement needs.
    std::sort(kept.begin(), kept.end(),
              [&](std::size_t a, std::size_t b) { return good[a].distance < good[b].distance; });
    if (kept.size() > kMostRefined) {
        kept.resize(kMostRefined);
    }
    const cv::Mat img0 = luma_mat(luma0);
    const cv::Mat img1 = luma_mat(luma1);
    const int search = static_cast<int>(std::ceil(2.0 / std::min(f0.scale, f1.scale))) + 2;
    for (std::size_t i : kept) {
        // Reduced pixel centres to full-size ones.
        const double x0 = (p0[i].x + 0.5) / f0.scale - 0.5;
        const double y0 = (p0[i].y + 0.5) / f0.scale - 0.5;
        const double x1 = (p1[i].x + 0.5) / f1.scale - 0.5;
        const double y1 = (p1[i].y + 0.5) / f1.scale - 0.5;
        Match m;
        if (refine(img0, img1, x0, y0, x1, y1, search, m)) {
            m.sure = !has_rival(f0, f1, m);
            refined.push_back(m);
        }
    }
    return refined;
}

}  // namespace trelmo::align
