// The row writers of a set of views, and the pixel format views are written in.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "imaging/codecs/image_writer.h"
#include "imaging/pixel_format.h"

namespace trelmo {

// The format of views of a picture in `format`: its colours without alpha, its bit depth.
PixelFormat view_format(PixelFormat format);

// Opens one writer per path for views of width x height in `format`, carrying `icc_profile`
// when there is one. Unfinished writers leave nothing behind.
std::vector<std::unique_ptr<ImageWriter>> open_view_writers(
    const std::vector<std::string>& paths, std::size_t width, std::size_t height,
    PixelFormat format, const std::vector<std::uint8_t>& icc_profile);

}  // namespace trelmo
