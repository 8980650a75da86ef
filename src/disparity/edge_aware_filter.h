// The edge-aware smoothing of a disparity map guided by its picture: a normalised recursive
// filter in the picture's domain transform (each step between neighbours counts as longer the
// more their colours differ), run along the rows and then along the columns, both ways, a few
// times with a shrinking reach. Each value enters with its confidence, so that unreliable
// values take what their reliable neighbours on the same surface say, and depth edges stay
// where the picture's colour edges are.
#pragma once

#include <cstddef>
#include <cstdint>

namespace trelmo {

struct FilterGuide {
    const std::uint8_t* pixels = nullptr;  // 8-bit samples, `channels` per pixel, row by row
    std::size_t width = 0;
    std::size_t height = 0;
    int channels = 1;
};

struct EdgeAwareSettings {
    double reach = 8.0;    // the spatial standard deviation, pixels
    double colour = 24.0;  // the colour difference (sum over channels, 0 .. 255 each) that
                           // counts as much as a pixel of distance times reach / colour
    int iterations = 3;
};

// Smooths `values` (width * height) in place, each weighted by `confidence` (0 .. 1; changed
// too: it ends as the filtered confidence). Where the filtered confidence is 0 the value is
// left as it was.
void edge_aware_smooth(const FilterGuide& guide, float* values, float* confidence,
                       const EdgeAwareSettings& settings);

}  // namespace trelmo
