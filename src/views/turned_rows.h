// The upright rows of a picture stored turned (an Orientation tag other than 1), without the
// picture ever being whole in memory: its stored rows, as they are decoded, are laid out in
// square tiles in a temporary file of their own (unnamed, so that nothing is left however the
// program ends), and the upright rows are then made a band at a time from the tiles that the
// band covers, turned as apply_orientation turns the whole picture. Memory holds a band of
// tiles' height across the stored picture and one across the upright one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "imaging/image.h"
#include "imaging/pixel_format.h"

namespace trelmo {

class TurnedRows {
  public:
    // For a picture of stored_width x stored_height pixels in `format` with `orientation`
    // (2 to 8), read from `name` (for messages); the file goes into `folder` (the system's
    // temporary folder when empty). Error naming the picture when it cannot be made.
    TurnedRows(std::size_t stored_width, std::size_t stored_height, PixelFormat format,
               int orientation, const std::string& name, const std::string& folder);
    ~TurnedRows();
    TurnedRows(const TurnedRows&) = delete;
    TurnedRows& operator=(const TurnedRows&) = delete;

    // The next stored row, from the top. After the last, the upright rows can be read.
    void push_row(const std::uint8_t* row);

    std::size_t width() const { return upright_width_; }
    std::size_t height() const { return upright_height_; }

    // The next `count` upright rows, from the top, into dst (width() pixels each).
    void read(std::size_t count, std::uint8_t* dst);
    // The next upright row in place, valid until the next call.
    const std::uint8_t* next_row();

  private:
    void write_band();
    void load_band(std::size_t y0);
    void read_tile(std::size_t tile_row, std::size_t tile_column, std::uint8_t* dst) const;
    [[noreturn]] void fail(int errnum) const;

    std::size_t stored_width_;
    std::size_t stored_height_;
    PixelFormat format_;
    int orientation_;
    std::string name_;
    std::size_t bpp_;
    std::size_t tiles_across_;
    std::size_t upright_width_;
    std::size_t upright_height_;
    int fd_ = -1;
    // Writing: the stored rows of the tile row being filled.
    std::vector<std::uint8_t> stored_band_;
    std::size_t rows_in_ = 0;
    // Reading: the band of upright rows at band_y0_.
    Image band_;
    std::size_t band_y0_ = 0;
    std::size_t taken_ = 0;
    std::vector<std::uint8_t> tile_;
};

}  // namespace trelmo
