// The transfer curve between the frames' sample codes and linear light. Camera frames are
// taken to be encoded with the sRGB curve (what cameras write, and the curve of most
// profiles' working spaces): exposure gains are ratios of light, so they are found and
// applied in linear light.
#pragma once

#include <cmath>

namespace trelmo::align {

// Linear light (0 ... 1) of an sRGB-encoded value (0 ... 1).
inline double srgb_to_linear(double v) {
    return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}

// The sRGB-encoded value (0 ... 1) of linear light (0 ... 1).
inline double linear_to_srgb(double v) {
    return v <= 0.0031308 ? v * 12.92 : 1.055 * std::pow(v, 1.0 / 2.4) - 0.055;
}

}  // namespace trelmo::align
