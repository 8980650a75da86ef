// The depths of a depth map at the picture's size, row after row from the top: a map of
// another size is resized by the nearest pixel (which makes no new depths at edges) as its
// rows are read, one channel of depths taken from the stream's rows in place: nothing of the
// map's width is held beside the stream, however wide the map claims to be.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "views/depth_row.h"
#include "views/row_stream.h"

namespace trelmo {

class DepthRows {
  public:
    // Depths of `map`'s rows at width x height, inverted when asked.
    DepthRows(RowStream& map, std::size_t width, std::size_t height, bool invert);

    std::size_t width() const { return width_; }
    std::size_t height() const { return height_; }

    // The depths of the next row (width floats into `out`).
    void next(float* out);

  private:
    RowStream& map_;
    std::size_t width_;
    std::size_t height_;
    bool same_width_;
    DepthSamples row_samples_;            // a whole row, for a map of the picture's width
    DepthSamples pixel_samples_;          // one pixel, for a map of another width
    std::vector<std::size_t> nearest_x_;  // the map's column of every column
    const std::uint8_t* row_ = nullptr;   // the map's row in place (the stream's)
    std::size_t y_ = 0;                   // rows given
    std::size_t map_rows_read_ = 0;
};

}  // namespace trelmo
