// Operations on Images, shared rules:
// - Positions are in pixels, x to the right, y downwards, origin at the top left.
// - Boxes are (left, top, right, bottom) with right and bottom exclusive.
// - Images of zero width or height are valid; pasting one changes nothing.
// - Kernels run over whole rows; nothing allocates per pixel.
#pragma once

#include <cstddef>
#include <cstdint>

#include "imaging/image.h"

namespace trelmo {

struct Box {
    std::int64_t left = 0;
    std::int64_t top = 0;
    std::int64_t right = 0;
    std::int64_t bottom = 0;
};

// The pixels inside the box. Parts of the box outside the image come out as zero samples.
Image crop(const Image& image, const Box& box);

// Replaces the covered pixels of dst by src placed with its top-left corner at (x, y),
// converting to dst's pixel format (L to RGB copies the grey; RGB to L by integer luma
// (299 R + 587 G + 114 B + 500) / 1000; a missing alpha becomes opaque, a surplus alpha is
// dropped; 16 to 8 bits by (v * 255 + 32767) / 65535, 8 to 16 bits by v * 257). CMYK meets
// the other formats through device formulas that keep black and white: grey is black ink
// alone (K = max - L), RGB to CMYK puts what the three colours lack in common into K, CMYK to
// RGB leaves (max - ink) * (max - K) / max of each colour. Colour-managed conversions belong
// to colour_management.h; the engine makes them before it pastes. Only what falls inside dst
// is copied; x and y may be negative. Nothing is blended.
void paste(Image& dst, const Image& src, std::int64_t x, std::int64_t y);

// Converts one row of `count` pixels from one format to another by the rules of paste.
void convert_row(const std::uint8_t* src, PixelFormat src_format, std::uint8_t* dst,
                 PixelFormat dst_format, std::size_t count);

// Nearest-neighbour resize.
Image resize_nearest(const Image& image, std::size_t width, std::size_t height);

// Bicubic resize (Keys cubic, a = -0.5; see bicubic.h). Separable: rows first, then columns.
// A resize that keeps the height resamples each row on its own; the same size gives an
// exact copy.
Image resize_bicubic(const Image& image, std::size_t width, std::size_t height);

// Mirror left to right.
Image mirror(const Image& image);

}  // namespace trelmo
