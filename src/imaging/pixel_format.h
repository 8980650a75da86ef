// Pixel formats of images: grey (L), grey with alpha (LA), RGB, RGBA and CMYK, at 8 or 16
// bits per sample, with their black and white. CMYK samples are ink amounts (0 no ink, the
// maximum full ink): white is no ink at all and black is full K alone, so that lines drawn
// in black print with one ink.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace trelmo {

enum class ColorType : std::uint8_t { L, LA, RGB, RGBA, CMYK };

struct PixelFormat {
    ColorType color = ColorType::RGB;
    int bits = 8;  // 8 or 16 bits per sample

    int channels() const {
        switch (color) {
            case ColorType::L:
                return 1;
            case ColorType::LA:
                return 2;
            case ColorType::RGB:
                return 3;
            case ColorType::RGBA:
            case ColorType::CMYK:
                return 4;
        }
        return 3;
    }
    bool has_alpha() const { return color == ColorType::LA || color == ColorType::RGBA; }
    bool is_cmyk() const { return color == ColorType::CMYK; }
    int colour_channels() const { return has_alpha() ? channels() - 1 : channels(); }
    int bytes_per_sample() const { return bits == 16 ? 2 : 1; }
    std::size_t bytes_per_pixel() const {
        return static_cast<std::size_t>(channels()) * static_cast<std::size_t>(bytes_per_sample());
    }
    std::uint32_t max_value() const { return bits == 16 ? 65535u : 255u; }
    bool operator==(const PixelFormat&) const = default;

    // A short name such as "RGB" or "LA;16", for messages.
    std::string name() const;
};

// One pixel's samples in the format's own range; unused channels are ignored.
using Color = std::array<std::uint16_t, 4>;

// Black: 0 in every colour channel, alpha opaque; for CMYK full K and no other ink.
// White: the maximum in every channel; for CMYK no ink.
Color black(PixelFormat format);
Color white(PixelFormat format);

}  // namespace trelmo
