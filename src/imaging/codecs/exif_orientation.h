// The Orientation tag (0x0112) of an EXIF block, as JPEG files carry it in an APP1 marker.
#pragma once

#include <cstddef>
#include <cstdint>

namespace trelmo::codec {

// The orientation in the first directory of the EXIF data `data` (the APP1 marker's content,
// beginning with "Exif\0\0"), or 1 when there is none or the data is damaged.
int exif_orientation(const std::uint8_t* data, std::size_t size);

}  // namespace trelmo::codec
