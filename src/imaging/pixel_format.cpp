// Names, black and white of the pixel formats.
#include "imaging/pixel_format.h"

namespace trelmo {

// Gives each pixel format its message name and its black and white, worked out from the colour
// type and bit depth alone, with samples in the format's own range.
std::string PixelFormat::name() const {
    const char* base = "RGB";
    switch (color) {
        case ColorType::L:
            base = "L";
            break;
        case ColorType::LA:
            base = "LA";
            break;
        case ColorType::RGB:
            base = "RGB";
            break;
        case ColorType::RGBA:
            base = "RGBA";
            break;
        case ColorType::CMYK:
            base = "CMYK";
            break;
    }
    return std::string(base).append(bits == 16 ? ";16" : "");
}

Color black(PixelFormat format) {
    if (format.is_cmyk()) {
        return Color{0, 0, 0, static_cast<std::uint16_t>(format.max_value())};
    }
    Color c{0, 0, 0, 0};
    if (format.has_alpha()) {
        // Alpha is the last channel, at index channels() - 1: 8-bit LA gives {0, 255, 0, 0} and
        // 8-bit RGBA gives {0, 0, 0, 255}.
        c[static_cast<std::size_t>(format.channels() - 1)] =
            static_cast<std::uint16_t>(format.max_value());
    }
    return c;
}

Color white(PixelFormat format) {
    if (format.is_cmyk()) {
        return Color{0, 0, 0, 0};
    }
    const auto m = static_cast<std::uint16_t>(format.max_value());
    return Color{m, m, m, m};
}

}  // namespace trelmo
