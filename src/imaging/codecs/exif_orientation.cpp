// Reads the Orientation tag from EXIF bytes: the TIFF header after "Exif\0\0", the first
// directory, the entry 0x0112 of type SHORT. Every offset is checked against the size.
#include "imaging/codecs/exif_orientation.h"

#include <cstring>

namespace trelmo::codec {

namespace {

// Bounds and byte order of the TIFF block. u16 and u32 check nothing, so the range must be proved
// before each call.
struct Reader {
    const std::uint8_t* p;
    std::size_t size;
    bool big_endian;

    // Comparing n with size - at, not at + n with size, keeps a huge offset from wrapping round.
    bool has(std::size_t at, std::size_t n) const { return at <= size && n <= size - at; }
    std::uint32_t u16(std::size_t at) const {
        return big_endian ? (std::uint32_t{p[at]} << 8) | p[at + 1]
                          : (std::uint32_t{p[at + 1]} << 8) | p[at];
    }
    std::uint32_t u32(std::size_t at) const {
        return big_endian ? (u16(at) << 16) | u16(at + 2) : (u16(at + 2) << 16) | u16(at);
    }
};

}  // namespace

int exif_orientation(const std::uint8_t* data, std::size_t size) {
    constexpr std::size_t kPrefix = 6;  // "Exif\0\0"
    // The 8 bytes beyond the prefix cover the whole TIFF header, so the reads up to u32(4) need no
    // has().
    if (data == nullptr || size < kPrefix + 8 || std::memcmp(data, "Exif\0\0", kPrefix) != 0) {
        return 1;
    }
    const std::uint8_t* tiff = data + kPrefix;
    Reader r{tiff, size - kPrefix, tiff[0] == 'M'};
    if (!((tiff[0] == 'I' && tiff[1] == 'I') || (tiff[0] == 'M' && tiff[1] == 'M')) ||
        r.u16(2) != 42) {
        return 1;
    }
    const std::size_t ifd = r.u32(4);
    if (!r.has(ifd, 2)) {
        return 1;
    }
    const std::size_t entries = r.u16(ifd);
    for (std::size_t i = 0; i < entries; ++i) {
        // Entries of 12 bytes follow the 2-byte count: with ifd = 8, entry 1 starts at 22.
        const std::size_t at = ifd + 2 + i * 12;
        if (!r.has(at, 12)) {
            return 1;
        }
        // A SHORT sits in the first two bytes of the value field in either byte order, hence u16
        // at + 8.
        if (r.u16(at) == 0x0112 && r.u16(at + 2) == 3 && r.u32(at + 4) >= 1) {
            const std::uint32_t v = r.u16(at + 8);
            return v >= 1 && v <= 8 ? static_cast<int>(v) : 1;
        }
    }
    return 1;
}

}  // namespace trelmo::codec
