// Between image rows and the float rows the warp works on. Samples keep their format's range
// (0 .. 255 or 0 .. 65535) as floats; results are rounded to nearest and clamped.
#pragma once

#include <cstddef>
#include <cstdint>

#include "imaging/pixel_format.h"

namespace trelmo {

// The colour channels of a row (alpha dropped) as floats, colour_channels() per pixel.
void colour_floats(const std::uint8_t* row, PixelFormat format, std::size_t width, float* dst);

// A row with alpha (LA or RGBA) as premultiplied floats: each colour times alpha / max, then
// alpha; channels() per pixel. Resampling premultiplied samples moves colour and alpha
// together without dark fringes.
void premultiplied_floats(const std::uint8_t* row, PixelFormat format, std::size_t width,
                          float* dst);

// Float samples, `format.channels()` per pixel, rounded and clamped into a row of `format`.
void float_samples(const float* src, std::size_t width, PixelFormat format, std::uint8_t* dst);

}  // namespace trelmo
