// Rewrites the two resolution rationals of a TIFF file in place, with pread and pwrite at
// the tags' own offsets: nothing else in the file changes.
#include "imaging/codecs/tiff_resolution.h"

#include <unistd.h>

#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "base/atomic_file.h"
#include "imaging/codecs/codec_formats.h"

namespace trelmo::codec {

namespace {

// Reads the header to tell classic TIFF from BigTIFF, follows its offset to the first directory,
// and steps through the entries until two resolution values have been overwritten. All input and
// output goes through read_at and write_at, which take absolute offsets, so the descriptor's own
// file position is neither used nor moved. The directory must already be in the file, which is why
// the TIFF writer calls this after closing libtiff's handle and before it commits the file.
constexpr std::uint16_t kXResolution = 282;
constexpr std::uint16_t kYResolution = 283;
constexpr std::uint16_t kRationalType = 5;

// Loops until `size` bytes have arrived, because pread may return fewer: if 5 bytes of a 12-byte
// entry come first, the next call asks for 7 at `at` + 5. End of file before that counts as a
// failure.
void read_at(int fd, const std::string& path, void* buffer, std::size_t size, std::uint64_t at) {
    auto* p = static_cast<char*>(buffer);
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::pread(fd, p + done, size - done, static_cast<off_t>(at + done));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            fail_write(path, n < 0 ? system_reason(errno) : "the TIFF directory is incomplete");
        }
        done += static_cast<std::size_t>(n);
    }
}

void write_at(int fd, const std::string& path, const void* buffer, std::size_t size,
              std::uint64_t at) {
    const auto* p = static_cast<const char*>(buffer);
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::pwrite(fd, p + done, size - done, static_cast<off_t>(at + done));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            // A pwrite that returns 0 does not set errno, so EIO stands in for a stale value.
            fail_write(path, system_reason(n < 0 ? errno : EIO));
        }
        done += static_cast<std::size_t>(n);
    }
}

template <typename T>
T get(const unsigned char* p) {
    // Copied rather than cast, because a field may lie at an address not aligned for T. The bytes
    // are taken in the machine's order, so the byte order check must come before the first use.
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

}  // namespace

void patch_tiff_resolution(int fd, const std::string& path, TiffRational x, TiffRational y) {
    unsigned char header[16] = {};
    read_at(fd, path, header, sizeof header, 0);
    const char native = std::endian::native == std::endian::little ? 'I' : 'M';
    if (header[0] != native || header[1] != native) {
        fail_write(path, "the TIFF file is not in the machine's byte order");
    }
    // BigTIFF has version 43 and a 64-bit directory offset at byte 8; classic TIFF has a 32-bit
    // one at byte 4.
    const bool big = get<std::uint16_t>(header + 2) == 43;
    const std::uint64_t ifd = big ? get<std::uint64_t>(header + 8) : get<std::uint32_t>(header + 4);
    const std::size_t count_bytes = big ? 8 : 2;
    // Tag and type take 2 bytes each. The count and the value field then take 8 each in BigTIFF,
    // making 20, or 4 each in classic TIFF, making 12.
    const std::size_t entry_bytes = big ? 20 : 12;
    unsigned char count_field[8] = {};
    read_at(fd, path, count_field, count_bytes, ifd);
    const std::uint64_t entries =
        big ? get<std::uint64_t>(count_field) : get<std::uint16_t>(count_field);
    int patched = 0;
    for (std::uint64_t i = 0; i < entries && patched < 2; ++i) {
        // In a classic file with its directory at 8, entry 3 starts at 8 + 2 + 3 * 12 = 46.
        const std::uint64_t at = ifd + count_bytes + i * entry_bytes;
        unsigned char entry[20] = {};
        read_at(fd, path, entry, entry_bytes, at);
        const auto tag = get<std::uint16_t>(entry);
        if ((tag != kXResolution && tag != kYResolution) ||
            get<std::uint16_t>(entry + 2) != kRationalType) {
            continue;
        }
        const TiffRational& r = tag == kXResolution ? x : y;
        const std::uint32_t value[2] = {r.numerator, r.denominator};
        // A RATIONAL is 8 bytes: inside a BigTIFF entry, behind an offset in classic TIFF.
        const std::uint64_t value_at = big ? at + 12 : get<std::uint32_t>(entry + 8);
        write_at(fd, path, value, sizeof value, value_at);
        ++patched;
    }
    if (patched != 2) {
        fail_write(path, "the TIFF file has no resolution tags to set");
    }
}

}  // namespace trelmo::codec
