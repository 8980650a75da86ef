// Alignment targets: a band of `nsteps` cells in which the black hairline steps across the
// cell by one part per cell, calibrated to the canvas's cell size, with black centre marks
// at the top and bottom of its middle.
#pragma once

#include <cstdint>
#include <vector>

#include "imaging/image.h"
#include "imaging/pixel_format.h"

namespace trelmo {

// The hairline sequence: `nsteps` images `height` rows high and trunc(width) columns wide,
// width = a + (nsteps - 1) * d. With fac / scaled_d the closest fraction to d with a
// denominator of at most 10, image i is a white image fac * width columns wide carrying a
// black bar fac * a columns wide at column i * scaled_d, reduced with the bicubic filter.
std::vector<Image> target_seq(std::int64_t nsteps, double a, double d, std::int64_t height,
                              PixelFormat mode);

// What a target needs to know of the canvas it goes on.
struct TargetCanvas {
    std::size_t height = 0;     // canvas rows
    std::int64_t cpw = 0;       // strip width
    double cs = 0.0;            // cell size (whole before calibration)
    PixelFormat mode;           // pixel format of the canvas
    std::int64_t marginvp = 0;  // vertical margin in rows
};

// The alignment target for the canvas `inter`: the hairline sequence interlaced with the
// canvas's strip width, calibrated from its own cell size (cpw * nsteps) to the canvas's cell
// size, with centre marks trunc(cs) (made to leave an even remainder) wide and marginvp / 3
// rows high at the top and bottom.
Image target(const TargetCanvas& inter, std::int64_t nsteps, double a, double d);

}  // namespace trelmo
