// The largest upright rectangle of the reference's grid that every aligned frame covers. Each
// frame covers a rotated, scaled rectangle; on one row their common part is an interval whose
// left end is a convex and whose right end a concave function of the row, so a rectangle
// between two rows is covered when it is covered on those two rows. The rows are searched on
// a coarse grid and then pixel by pixel around the best pair.
#pragma once

#include <array>
#include <vector>

#include "align/align.h"

namespace trelmo::align {

// `to_frame` of every frame (the reference's included); frames of width x height.
Rect common_crop(const std::vector<std::array<double, 6>>& to_frame, std::size_t width,
                 std::size_t height);

}  // namespace trelmo::align
