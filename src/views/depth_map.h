// Opening a depth map for a picture: its rows as a stream (a map of another size is resized
// to the picture's as it is read, depth_rows.h, with a note; a colour map is read by its luma,
// with a warning), and the focus depth taken from the map around one pixel.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "views/row_stream.h"
#include "views/view_messages.h"

namespace trelmo {

// The map's rows, for a picture of width x height: the notes and warnings said. Errors name
// the file.
// A map stored turned is laid out in `scratch_folder` (row_stream.h).
std::unique_ptr<RowStream> open_depth_map(const std::string& path, std::size_t width,
                                          std::size_t height, const ViewMessages& messages,
                                          const std::string& scratch_folder = "");

// The pixels of the 5 x 5 neighbourhood of the picture's pixel (x, y), cut at the picture's
// edges, for a picture of width x height: row by row, left to right.
struct Neighbourhood {
    std::size_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // [x0, x1) x [y0, y1)
    std::size_t size() const { return (x1 - x0) * (y1 - y0); }
};
Neighbourhood neighbourhood(std::size_t width, std::size_t height, std::size_t x, std::size_t y);

// The depths (0 .. 1, inverted when asked) that the map gives on the neighbourhood's pixels,
// in its order (a map of another size read at the nearest pixel).
std::vector<float> depths_on(const std::string& path, std::size_t width, std::size_t height,
                             const Neighbourhood& n, bool invert);

// The alpha (0 .. 1; 1 without an alpha channel) of an image of width x height on the
// neighbourhood's pixels, in its order.
std::vector<float> alphas_on(const std::string& path, const Neighbourhood& n);

// The median of the values, so that one noisy pixel does not decide.
float median(std::vector<float> values);

}  // namespace trelmo
