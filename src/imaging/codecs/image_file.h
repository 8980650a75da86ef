// The plain records that cross the codec boundary: an image file's size, a decoded image with
// its colour profile, and the options a print is written with. Shared by the front door
// (codec.h) and the per-format readers and writers behind it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "imaging/image.h"

namespace trelmo {

struct ImageSize {
    std::size_t width = 0;
    std::size_t height = 0;
};

struct DecodedImage {
    Image image;
    std::vector<std::uint8_t> icc_profile;  // empty when the file has none
};

struct WriteOptions {
    double xres_ppi = 72.0;                 // horizontal resolution, pixels per inch
    double yres_ppi = 72.0;                 // vertical resolution, pixels per inch
    std::vector<std::uint8_t> icc_profile;  // written when not empty
};

}  // namespace trelmo
