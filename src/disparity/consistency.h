// The left-right consistency check of a pair of disparity maps and the fill of what it
// rejects. A pixel is kept where the other picture's map, at the point it leads to, leads
// back to it (within a tolerance); the rest were occluded in the other picture (a background
// the nearer object hides there) or are unreliable (matching found no clear answer). A
// disoccluded pixel belongs to the background, so each run of rejected pixels along a row
// takes the farthest (smallest) kept disparity within the run's length beyond its ends: a near
// object's disparity spread a few pixels over the background beside it leads back
// consistently, and must not stand for the background.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "disparity/disparity_map.h"

namespace trelmo {

// The raw disparities of both pictures (NaN where matching gave none) and their tolerance.
struct RawDisparities {
    std::size_t width = 0;
    std::size_t height = 0;
    std::vector<float> left;
    std::vector<float> right;
    // The pictures' 8-bit luma (width * height each), when given: a pixel whose luma differs
    // from that of the point it leads to by more than `luma_tolerance` is rejected too (a
    // near object's disparity spread over the background beside it leads back consistently,
    // but to the object's colour).
    const std::uint8_t* left_luma = nullptr;
    const std::uint8_t* right_luma = nullptr;
    float luma_tolerance = 255.0f;
};

// The two maps after the check, with their rejected pixels filled from the far side (a row
// without a kept pixel near the run takes the map's farthest kept disparity, or 0 when there
// is none).
struct CheckedPair {
    DisparityMap left;
    DisparityMap right;
};
CheckedPair check_consistency(const RawDisparities& raw, float tolerance);

// Fills the pixels of `map` that are not reliable, row by row, from the far side.
void fill_from_far_side(DisparityMap& map);

}  // namespace trelmo
