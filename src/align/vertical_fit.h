// The similarity of a frame fitted to the vertical components of its matches only: the
// reference's row of each feature is a·x + b·y + t of the frame's point (x, y), which holds
// whatever the feature's horizontal parallax. RANSAC on three matches at a time, then least
// squares over the inliers. What a similarity cannot explain is measured as the keystone of a
// toed-in rig: a vertical error growing with x·y from the picture's centre.
#pragma once

#include <cstddef>
#include <vector>

#include "align/feature_match.h"

namespace trelmo::align {

struct VerticalFit {
    double a = 0.0;
    double b = 1.0;
    double t = 0.0;
    std::vector<std::size_t> inliers;  // indices of the matches the fit kept
    double residual = 0.0;             // RMS of their vertical errors, px
    double keystone = 0.0;             // the x·y pattern's size at the corners, px
};

// Fits the matches (x1, y1) -> y0 for frames of width x height pixels. Fewer than three
// usable matches give a fit without inliers.
VerticalFit fit_vertical(const std::vector<Match>& matches, std::size_t width, std::size_t height);

}  // namespace trelmo::align
