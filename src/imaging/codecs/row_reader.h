// Reading an image file row by row, top to bottom, as read_image shows it (upright), without
// holding the whole image where the file allows it: TIFF strips of the layouts prints are
// written in (grey, RGB or CMYK, 8 or 16 bits, samples interleaved, upright) are decoded a
// strip at a time. Every other file is decoded whole first and then handed over row by row.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "imaging/pixel_format.h"

namespace trelmo {

struct RowSink {
    // Called once, before the first row, with the image's size and pixel format.
    std::function<void(std::size_t width, std::size_t height, PixelFormat format)> begin;
    // Called for every row y from 0 down, with width pixels in the format given to begin.
    std::function<void(std::size_t y, const std::uint8_t* row)> row;
};

// Throws Error naming the file, as read_image does, when it cannot be read; errors thrown by
// the sink pass through.
void read_image_rows(const std::string& path, const RowSink& sink);

}  // namespace trelmo
