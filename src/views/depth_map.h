// Opening a depth map for a picture: its rows as a stream of the picture's size (a map of
// another size is resized to it by the nearest pixel, which makes no new depths at edges,
// with a note; a colour map is read by its luma, with a warning), and the focus depth taken
// from the map around one pixel.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "views/row_stream.h"
#include "views/view_messages.h"

namespace trelmo {

// The map's rows at width x height. Errors name the file.
std::unique_ptr<RowStream> open_depth_map(const std::string& path, std::size_t width,
                                          std::size_t height, const ViewMessages& messages);

// The depth (0 .. 1, inverted when asked) that the map gives around the picture's pixel
// (x, y) of a picture of width x height: the median of the 5 x 5 neighbourhood (cut at the
// edges), so that one noisy pixel does not decide.
double depth_around(const std::string& path, std::size_t width, std::size_t height,
                    std::size_t x, std::size_t y, bool invert);

}  // namespace trelmo
