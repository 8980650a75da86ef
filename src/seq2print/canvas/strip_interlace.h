// The strip function: lays every column of every image of a sequence onto a canvas as a
// strip `cpw` pixels wide, cell after cell, writing each pixel cpw times straight into the
// canvas row. The background, the picture and the alignment
// target patterns are all laid with it.
#pragma once

#include <cstdint>
#include <utility>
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

// The strip function on part of a canvas held elsewhere: lays the canvas rows
// [first_row, end_row) of a canvas of canvas_width x canvas_height pixels in `format`, whose
// row y starts at rows + (y - first_row) * stride. Only the pixels that the strips cover are
// written; the result in those rows equals that of interlace() on the whole canvas.
void interlace_rows(std::uint8_t* rows, std::size_t stride, std::int64_t first_row,
                    std::int64_t end_row, std::size_t canvas_width, std::size_t canvas_height,
                    PixelFormat format, const std::vector<Image>& seq, std::int64_t cpw,
                    std::int64_t hor_offset, std::int64_t ver_offset);

// The canvas columns [first, end) and rows [first, end) that interlace() covers with the
// same arguments; (0, 0) when it draws nothing.
std::pair<std::int64_t, std::int64_t> laid_columns(std::size_t canvas_width,
                                                   std::size_t canvas_height,
                                                   const std::vector<Image>& seq, std::int64_t cpw,
                                                   std::int64_t hor_offset,
                                                   std::int64_t ver_offset);
std::pair<std::int64_t, std::int64_t> laid_rows(std::size_t canvas_width, std::size_t canvas_height,
                                                const std::vector<Image>& seq, std::int64_t cpw,
                                                std::int64_t hor_offset, std::int64_t ver_offset);

}  // namespace trelmo
