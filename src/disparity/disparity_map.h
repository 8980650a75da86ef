// A disparity map: for every pixel of one picture of a stereo pair, how far the same point
// lies to the left in the other picture, in pixels (sub-pixel). For the left picture, its
// pixel (x, y) shows the point that the right picture shows at (x - d, y); for the right
// picture, its pixel (x, y) shows the point the left one shows at (x + d, y). Nearer points
// have larger disparities; after an alignment that puts the key subject at zero parallax,
// points behind it have negative ones.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace trelmo {

struct DisparityMap {
    std::size_t width = 0;
    std::size_t height = 0;
    std::vector<float> values;  // width * height, row by row; every pixel has one
    // 1 where the two pictures agree on the pixel (both ways); 0 where it was occluded in the
    // other picture or unreliable, and its value filled from the far side.
    std::vector<std::uint8_t> reliable;

    float at(std::size_t x, std::size_t y) const { return values[y * width + x]; }
};

}  // namespace trelmo
