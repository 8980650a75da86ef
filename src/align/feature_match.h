// Features of two frames matched for the estimate: ORB corners found on a reduced copy of
// each frame's luma, matched by their descriptors (nearest against second nearest), kept
// where they agree with one epipolar geometry (a fundamental matrix found by RANSAC: the
// horizontal parallax of a shoot is free, a mismatch is not), then refined at full size by
// sub-pixel patch matching. A match whose patch also fits about as well elsewhere along the row
// (a brick wall, a fence: the epipolar lines are the rows, so the geometry cannot tell a twin
// one period along from the true point) is marked unsure: it still serves the vertical fit,
// but its disparity is not trusted.
#pragma once

#include <opencv2/core.hpp>
#include <vector>

#include "imaging/image.h"

namespace trelmo::align {

struct Features {
    std::vector<cv::KeyPoint> points;  // in the reduced copy's pixels
    cv::Mat descriptors;
    double scale = 1.0;  // the reduced copy's size over the full size
    cv::Mat reduced;     // the reduced copy (8-bit luma), for the rivals along the row
};

// The longer side of the reduced copy the features are found on.
inline constexpr int kFeatureSide = 1600;

Features detect_features(const Image& luma);

// One feature seen in both frames, in full-size pixels: (x0, y0) in the first, (x1, y1) in
// the second.
struct Match {
    double x0 = 0.0;
    double y0 = 0.0;
    double x1 = 0.0;
    double y1 = 0.0;
    // The patch has no rival along the second frame's row: the disparity x1 - x0 is its own,
    // not a repeat's.
    bool sure = true;
};

// The matches between two frames that survive the geometry check and the refinement.
std::vector<Match> match_frames(const Features& f0, const Features& f1, const Image& luma0,
                                const Image& luma1);

// A view of an 8-bit luma image as an OpenCV matrix (no copy).
cv::Mat luma_mat(const Image& luma);

}  // namespace trelmo::align
