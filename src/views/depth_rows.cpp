// A depth map's rows resized by the nearest pixel as they are read.
#include "views/depth_rows.h"

#include <algorithm>
#include <cstring>

namespace trelmo {

namespace {

// The index of `in` items that the centre of item p of `out` falls on.
std::size_t nearest(std::size_t p, std::size_t out, std::size_t in) {
    const double c =
        (static_cast<double>(p) + 0.5) * static_cast<double>(in) / static_cast<double>(out);
    return std::min(in - 1, static_cast<std::size_t>(c));
}

}  // namespace

DepthRows::DepthRows(RowStream& map, std::size_t width, std::size_t height, bool invert)
    : map_(map),
      width_(width),
      height_(height),
      same_width_(map.width() == width),
      row_samples_(map.format(), same_width_ ? width : 0, invert),
      pixel_samples_(map.format(), 1, invert),
      nearest_x_(width) {
    for (std::size_t x = 0; x < width_; ++x) {
        nearest_x_[x] = nearest(x, width_, map_.width());
    }
}

void DepthRows::next(float* out) {
    const std::size_t map_y = nearest(std::min(y_, height_ - 1), height_, map_.height());
    while (map_rows_read_ <= map_y) {
        row_ = map_.next_row();
        ++map_rows_read_;
    }
    if (same_width_) {
        row_samples_.convert(row_, out);
    } else {
        const std::size_t bpp = map_.format().bytes_per_pixel();
        for (std::size_t x = 0; x < width_; ++x) {
            pixel_samples_.convert(row_ + nearest_x_[x] * bpp, out + x);
        }
    }
    ++y_;
}

}  // namespace trelmo
