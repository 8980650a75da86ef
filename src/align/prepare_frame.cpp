// The estimate's copies of a frame: its full-size luma (8-bit, from the encoded samples:
// features and patches need contrast, not light) and a reduced copy of its colour channels
// in linear light, each reduced pixel the mean of a block of the original, for the gains.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "align/align.h"
#include "align/linear_light.h"
#include "base/parallel.h"

namespace trelmo::align {

namespace {

// The sample `c` of pixel `x` of a row, scaled to 0 ... 255 for 8-bit and 0 ... 65535 for
// 16-bit (as stored).
inline std::uint32_t sample(const std::uint8_t* row, std::size_t x, int channels, int c,
                            bool wide) {
    if (wide) {
        std::uint16_t v;
        std::memcpy(&v, row + (x * static_cast<std::size_t>(channels) + c) * 2, 2);
        return v;
    }
    return row[x * static_cast<std::size_t>(channels) + c];
}

// Luma codes (0 ... 255) of one row: Rec. 601 weights on the encoded values; for CMYK the
// light the inks leave.
void luma_row(const std::uint8_t* row, std::size_t width, PixelFormat format, std::uint8_t* out) {
    const int channels = format.channels();
    const bool wide = format.bits == 16;
    const double unit = wide ? 1.0 / 257.0 : 1.0;
    for (std::size_t x = 0; x < width; ++x) {
        double y = 0.0;
        if (format.is_cmyk()) {
            const double c = sample(row, x, channels, 0, wide) * unit;
            const double m = sample(row, x, channels, 1, wide) * unit;
            const double ye = sample(row, x, channels, 2, wide) * unit;
            const double k = sample(row, x, channels, 3, wide) * unit;
            y = 255.0 - std::min(255.0, 0.299 * c + 0.587 * m + 0.114 * ye + k);
        } else if (format.colour_channels() >= 3) {
            y = (0.299 * sample(row, x, channels, 0, wide) +
                 0.587 * sample(row, x, channels, 1, wide) +
                 0.114 * sample(row, x, channels, 2, wide)) *
                unit;
        } else {
            y = sample(row, x, channels, 0, wide) * unit;
        }
        out[x] = static_cast<std::uint8_t>(std::clamp(y + 0.5, 0.0, 255.0));
    }
}

}  // namespace

AlignFrame prepare_frame(const Image& image, const std::string& name) {
    AlignFrame frame;
    frame.name = name;
    frame.width = image.width();
    frame.height = image.height();
    frame.format = image.format();
    frame.luma = Image(image.width(), image.height(), PixelFormat{ColorType::L, 8});
    const PixelFormat format = image.format();
    const std::size_t block = std::max<std::size_t>(
        1, (std::max(image.width(), image.height()) + kColourSide - 1) / kColourSide);
    frame.colour_width = (image.width() + block - 1) / block;
    frame.colour_height = (image.height() + block - 1) / block;
    frame.colour_channels = static_cast<std::size_t>(format.colour_channels());
    frame.colour.assign(frame.colour_width * frame.colour_height * frame.colour_channels, 0.0f);
    // Linear light of every code, for 8- or 16-bit samples; CMYK inks are kept as amounts.
    const std::size_t codes = format.bits == 16 ? 65536 : 256;
    std::vector<float> linear(codes);
    for (std::size_t v = 0; v < codes; ++v) {
        const double unit = static_cast<double>(v) / static_cast<double>(codes - 1);
        linear[v] = static_cast<float>(format.is_cmyk() ? unit : srgb_to_linear(unit));
    }
    const int channels = format.channels();
    const std::size_t cc = frame.colour_channels;
    const bool wide = format.bits == 16;
    // One band of `block` rows makes one reduced row: bands never share a reduced row.
    parallel_rows(frame.colour_height, 1, [&](std::size_t first, std::size_t end) {
        for (std::size_t by = first; by < end; ++by) {
            float* bins = frame.colour.data() + by * frame.colour_width * cc;
            const std::size_t y0 = by * block;
            const std::size_t y1 = std::min(image.height(), y0 + block);
            for (std::size_t y = y0; y < y1; ++y) {
                const std::uint8_t* row = image.row(y);
                luma_row(row, image.width(), format, frame.luma.row(y));
                for (std::size_t x = 0; x < image.width(); ++x) {
                    float* bin = bins + (x / block) * cc;
                    for (std::size_t c = 0; c < cc; ++c) {
                        bin[c] += linear[sample(row, x, channels, static_cast<int>(c), wide)];
                    }
                }
            }
            for (std::size_t bx = 0; bx < frame.colour_width; ++bx) {
                const std::size_t w = std::min(image.width(), (bx + 1) * block) - bx * block;
                const float n = static_cast<float>(w * (y1 - y0));
                for (std::size_t c = 0; c < cc; ++c) {
                    bins[bx * cc + c] /= n;
                }
            }
        }
    });
    return frame;
}

}  // namespace trelmo::align
