// The depths that one band of rows of the views needs: the band's depth rows read from the
// map's depth rows with one row on each side, and the band's rows after the widening of depth
// edges (depth_row.h): guided by the picture's colours when they are given, plain otherwise.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "views/colour_band.h"
#include "views/depth_row.h"
#include "views/depth_rows.h"

namespace trelmo {

// Slot r holds row y0 - 1 + r of the band; rows beyond the map repeat its edge row.
class DepthBand {
  public:
    // Depths from `map` (at the picture's size), widened at jumps of more than `jump`.
    DepthBand(DepthRows& map, float jump);

    // Reads the depth rows that the band of rows [y0, y1) needs; bands come in order from the
    // top, each starting where the one before ended. `colours`, when given, holds the
    // picture's rows of the same band.
    void read(std::size_t y0, std::size_t y1, const ColourBand* colours = nullptr);

    // The widened depths of row y of the band read last.
    const float* row(std::size_t y) const { return wide_.data() + (y - y0_) * width_; }

  private:
    float* slot(std::size_t s) { return raw_.data() + s * width_; }

    void read_rows(std::size_t first_slot, std::size_t count);

    DepthRows& map_;
    std::size_t width_;
    float jump_;
    std::vector<float> raw_;
    std::vector<float> wide_;
    std::size_t y0_ = 0;  // of the band read last
};

}  // namespace trelmo
