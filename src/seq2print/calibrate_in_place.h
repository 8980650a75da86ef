// Centred calibration of a whole canvas inside its own buffer, band of rows by band of rows on
// the engine's pool. It gives exactly the image of the plain centred calibration (cut at the
// centre line, each half padded with white to twice its width, resized with the bicubic
// filter, cropped, joined), without ever holding a second canvas: every output row is computed
// from one input row, and rows are rewritten in an order that never overwrites a row not yet
// read (top down when the image narrows, bottom up after growing the buffer when it widens).
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/progress.h"
#include "imaging/bicubic.h"
#include "imaging/image.h"

namespace trelmo {

// The arithmetic of one half of n columns at a ratio (printden / interden):
// p1 = 2 n, p2 = round(p1 * ratio), factor = p2 / p1, crop = round(n * ratio).
struct HalfPlan {
    std::size_t n = 0;
    std::size_t p1 = 0;
    std::size_t p2 = 0;
    std::size_t crop = 0;
    double factor = 1.0;
};

HalfPlan plan_half(std::size_t n, double ratio);

// Both halves of a row of `width` columns: the left half has width / 2 columns (rounded down),
// the right half the rest.
struct CalibrationPlan {
    std::size_t in_width = 0;
    std::size_t out_width = 0;
    HalfPlan left;
    HalfPlan right;
};

CalibrationPlan plan_calibration(std::size_t width, double interden, double printden);

// Calibrates `image` in place by the ratio printden / interden and returns the factor of the
// right half (the one the canvas records). `progress` hears the share of the rows done.
double calibrate_in_place(Image& image, double interden, double printden,
                          Progress& progress = no_progress());

}  // namespace trelmo
