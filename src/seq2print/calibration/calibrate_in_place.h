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
#include "imaging/image.h"
#include "seq2print/calibration/calibrate_rows.h"

namespace trelmo {

// Calibrates `image` in place by the ratio printden / interden and returns the factor of the
// right half (the one the canvas records). `progress` hears the share of the rows done.
double calibrate_in_place(Image& image, double interden, double printden,
                          Progress& progress = no_progress());

}  // namespace trelmo
