// Row conversions between image samples and the warp's floats.
#include "views/view_samples.h"

#include <algorithm>
#include <cmath>

namespace trelmo {

namespace {

// The two pointers move at different speeds: `s` by all channels, `dst` by the colour channels
// only. For RGBA that is 4 read and 3 written per pixel, which is how alpha drops out.
template <typename T>
void colour_floats_of(const T* s, int channels, int colour, std::size_t width, float* dst) {
    for (std::size_t x = 0; x < width; ++x) {
        for (int c = 0; c < colour; ++c) {
            dst[c] = static_cast<float>(s[c]);
        }
        s += channels;
        dst += colour;
    }
}

// Alpha must be the last channel. With max 255, a colour of 200 under alpha 51 gets k = 0.2 and
// becomes 40, while alpha itself is stored as 51, still in the format's range.
template <typename T>
void premultiplied_of(const T* s, int channels, std::size_t width, float max, float* dst) {
    const int colour = channels - 1;
    const float scale = 1.0f / max;
    for (std::size_t x = 0; x < width; ++x) {
        const float a = static_cast<float>(s[colour]);
        const float k = a * scale;
        for (int c = 0; c < colour; ++c) {
            dst[c] = static_cast<float>(s[c]) * k;
        }
        dst[colour] = a;
        s += channels;
        dst += channels;
    }
}

// Clamping comes before the cast because converting a float outside T's range is undefined. Adding
// 0.5 and truncating then rounds: 254.6 becomes 255, 300 becomes 255 and -3 becomes 0.
template <typename T>
void float_samples_of(const float* src, std::size_t count, float max, T* dst) {
    for (std::size_t i = 0; i < count; ++i) {
        const float v = std::clamp(src[i], 0.0f, max);
        dst[i] = static_cast<T>(v + 0.5f);
    }
}

}  // namespace

void colour_floats(const std::uint8_t* row, PixelFormat format, std::size_t width, float* dst) {
    // 16-bit rows are read in place as native uint16_t, so `row` must be aligned for that type.
    if (format.bits == 16) {
        colour_floats_of(reinterpret_cast<const std::uint16_t*>(row), format.channels(),
                         format.colour_channels(), width, dst);
    } else {
        colour_floats_of(row, format.channels(), format.colour_channels(), width, dst);
    }
}

void premultiplied_floats(const std::uint8_t* row, PixelFormat format, std::size_t width,
                          float* dst) {
    const auto max = static_cast<float>(format.max_value());
    if (format.bits == 16) {
        premultiplied_of(reinterpret_cast<const std::uint16_t*>(row), format.channels(), width, max,
                         dst);
    } else {
        premultiplied_of(row, format.channels(), width, max, dst);
    }
}

void float_samples(const float* src, std::size_t width, PixelFormat format, std::uint8_t* dst) {
    // Counts samples, not pixels: alpha is rounded and clamped like a colour.
    const std::size_t count = width * static_cast<std::size_t>(format.channels());
    const auto max = static_cast<float>(format.max_value());
    if (format.bits == 16) {
        float_samples_of(src, count, max, reinterpret_cast<std::uint16_t*>(dst));
    } else {
        float_samples_of(src, count, max, dst);
    }
}

}  // namespace trelmo
