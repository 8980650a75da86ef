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
      samples_(map.format(), map.width(), invert),
      nearest_x_(width),
      bytes_(map.row_bytes()),
      depths_(map.width()) {
    for (std::size_t x = 0; x < width_; ++x) {
        nearest_x_[x] = nearest(x, width_, map_.width());
    }
}

void DepthRows::next(float* out) {
    const std::size_t map_y = nearest(std::min(y_, height_ - 1), height_, map_.height());
    while (map_rows_read_ <= map_y) {
        map_.read(1, bytes_.data());
        samples_.convert(bytes_.data(), depths_.data());
        ++map_rows_read_;
    }
    if (map_.width() == width_) {
        std::memcpy(out, depths_.data(), width_ * sizeof(float));
    } else {
        for (std::size_t x = 0; x < width_; ++x) {
            out[x] = depths_[nearest_x_[x]];
        }
    }
    ++y_;
}

}  // namespace trelmo
