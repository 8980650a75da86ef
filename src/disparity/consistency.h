// The left-right consistency check of a pair of disparity maps and the fill of what it
// rejects. A pixel is kept where the other picture's map, at the point it leads to, leads
// back to it (within a tolerance); the rest were occluded in the other picture (a background
// the nearer object hides there) or are unreliable (matching found no clear answer). A
// disoccluded pixel belongs to the background, so each run of rejected pixels along a row
// takes the farther (smaller) of the two disparities at its ends.
#pragma once

#include <cstddef>
#include <vector>

#include "disparity/disparity_map.h"

namespace trelmo {

// The raw disparities of both pictures (NaN where matching gave none) and their tolerance.
struct RawDisparities {
    std::size_t width = 0;
    std::size_t height = 0;
    std::vector<float> left;
    std::vector<float> right;
};

// The two maps after the check, with their rejected pixels filled from the far side (a row
// without a kept pixel takes the map's farthest kept disparity, or 0 when there is none).
struct CheckedPair {
    DisparityMap left;
    DisparityMap right;
};
CheckedPair check_consistency(const RawDisparities& raw, float tolerance);

// Fills the pixels of `map` that are not reliable, row by row, from the far side.
void fill_from_far_side(DisparityMap& map);

}  // namespace trelmo
