// Alignment targets: a band of `nsteps` cells in which the black hairline steps across the
// cell by one part per cell, calibrated to the canvas's cell size, with black centre marks
// at the top and bottom of its middle.
#pragma once

#include <cstdint>
#include <vector>

#include "seq2print/image.h"
#include "seq2print/interlace.h"
#include "seq2print/pixel_format.h"

namespace trelmo {

// The hairline sequence: `nsteps` images `height` rows high and trunc(width) columns wide,
// width = a + (nsteps - 1) * d. With fac / scaled_d the closest fraction to d with a
// denominator of at most 10, image i is a white image fac * width columns wide carrying a
// black bar fac * a columns wide at column i * scaled_d, reduced with the bicubic filter.
std::vector<Image> target_seq(std::int64_t nsteps, double a, double d, std::int64_t height,
                              PixelFormat mode);

// The alignment target for the canvas `inter`: the hairline sequence interlaced with the
// canvas's strip width, calibrated from its own cell size (cpw * nsteps) to the canvas's cell
// size, with centre marks trunc(cs) (made to leave an even remainder) wide and marginvp / 3
// rows high at the top and bottom.
Image target(const Interlace& inter, std::int64_t nsteps, double a, double d);

}  // namespace trelmo
