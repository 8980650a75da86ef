// The strip function: lays every column of every image of a sequence onto a canvas as a
// strip `cpw` pixels wide, cell after cell. The background, the picture and the alignment
// target patterns are all laid with it.
#pragma once

#include <cstdint>
#include <vector>

#include "base/progress.h"
#include "imaging/image.h"

namespace trelmo {

// Draws `seq` into `canvas` and returns `canvas`. Strip (i, j), column i of image j, covers
// the canvas columns hor_offset + (i * nim + j) * cpw up to that value plus cpw, and the rows
// ver_offset up to ver_offset + the height of seq[0]; the width and height of seq[0] serve for
// every image. Each strip replaces the pixels it covers, converted to the canvas's format, and
// only what falls inside the canvas is drawn (offsets may be negative). The result equals
// cutting column i of image j, widening it to cpw columns by nearest neighbour and pasting it
// at the strip's position, for every strip in order; an image smaller than seq[0] gives zero
// samples where it has none, as such a cut would. An empty `seq` or a `cpw` below 1 draws
// nothing. `progress` hears the share of the rows laid.
Image& interlace(Image& canvas, const std::vector<Image>& seq, std::int64_t cpw,
                 std::int64_t hor_offset, std::int64_t ver_offset,
                 Progress& progress = no_progress());

}  // namespace trelmo
