// The resolution fields of a classic TIFF file, read from its bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace trelmo::test {

struct TiffResolution {
    double x = 0, y = 0;  // XResolution and YResolution
    int unit = 0;         // ResolutionUnit: 2 for inches
};

// The resolution of the first image of a little- or big-endian classic TIFF.
inline std::optional<TiffResolution> tiff_resolution(const std::string& bytes) {
    if (bytes.size() < 8) {
        return std::nullopt;
    }
    const bool le = bytes[0] == 'I';
    const auto u16 = [&](std::size_t at) -> std::uint32_t {
        const auto a = static_cast<std::uint8_t>(bytes.at(at));
        const auto b = static_cast<std::uint8_t>(bytes.at(at + 1));
        return le ? (a | (b << 8)) : ((a << 8) | b);
    };
    const auto u32 = [&](std::size_t at) -> std::uint32_t {
        const std::uint32_t a = u16(at), b = u16(at + 2);
        return le ? (a | (b << 16)) : ((a << 16) | b);
    };
    if (u16(2) != 42) {
        return std::nullopt;
    }
    const std::size_t ifd = u32(4);
    const std::uint32_t n = u16(ifd);
    TiffResolution r;
    for (std::uint32_t i = 0; i < n; ++i) {
        const std::size_t e = ifd + 2 + 12 * i;
        const std::uint32_t tag = u16(e);
        if (tag == 282 || tag == 283) {
            const std::size_t at = u32(e + 8);
            const double v = static_cast<double>(u32(at)) / static_cast<double>(u32(at + 4));
            (tag == 282 ? r.x : r.y) = v;
        } else if (tag == 296) {
            r.unit = static_cast<int>(u16(e + 8));
        }
    }
    return r;
}

}  // namespace trelmo::test
