// The picture's colours that one band of rows of the views needs: the band's rows as floats
// (view_samples.h) with one row on each side, so that the widening of depth edges can look at
// the colours around every pixel of the band.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "views/row_stream.h"

namespace trelmo {

// Slot r holds row y0 - 1 + r of the band; rows beyond the picture repeat its edge row.
class ColourBand {
  public:
    explicit ColourBand(RowStream& picture);

    // Reads the rows that the band of rows [y0, y1) needs; bands come in order from the top,
    // each starting where the one before ended.
    void read(std::size_t y0, std::size_t y1);

    int channels() const { return channels_; }
    // Row y of the band read last, or the row above or below it (y0 - 1 to y1, each kept
    // within the picture).
    const float* row(std::size_t y) const;

  private:
    float* slot(std::size_t s) { return floats_.data() + s * row_floats_; }
    void read_rows(std::size_t first_slot, std::size_t count);

    RowStream& picture_;
    int channels_;
    std::size_t row_floats_;
    std::vector<std::uint8_t> bytes_;
    std::vector<float> floats_;
    std::size_t y0_ = 0;    // of the band read last
    std::size_t last_ = 0;  // the last row read
};

}  // namespace trelmo
