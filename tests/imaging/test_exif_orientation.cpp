// The Orientation tag read from EXIF bytes: both byte orders, the tag anywhere in the first
// directory, and damaged or hostile data, which gives 1 (as stored) and never reads outside.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "imaging/codecs/exif_orientation.h"
#include "support/codec_fixtures.h"

namespace trelmo {
namespace {

// Builds small EXIF blocks as byte strings and checks which orientation the codec reads from them.
// Numbers are packed into 12-byte entries and entries into a directory, then orientation_of passes
// the bytes and their length to the codec. Damaged blocks are cut, spliced or given one false
// field, so most of their structure stays valid.
std::string le16(std::uint32_t v) {
    return std::string{static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF)};
}
std::string le32(std::uint32_t v) {
    return le16(v & 0xFFFF) + le16(v >> 16);
}

// EXIF with one directory at offset 8 holding `entries` (12 bytes each), little-endian.
std::string exif_le(const std::vector<std::string>& entries, std::uint32_t count_field) {
    // The explicit length 8 keeps the two zero bytes, where a plain C string would end. Offsets
    // count from the byte order mark, so 8 points just past this header. count_field may disagree
    // with the entries present.
    std::string s = std::string("Exif\0\0II", 8) + le16(42) + le32(8) + le16(count_field);
    for (const std::string& e : entries) {
        s += e;
    }
    return s + le32(0);
}

std::string entry_le(std::uint32_t tag, std::uint32_t type, std::uint32_t value) {
    // A 16-bit value fills the first half of the 4-byte value field; the zeros pad the entry to 12
    // bytes.
    return le16(tag) + le16(type) + le32(1) + le16(value) + le16(0);
}

int orientation_of(const std::string& bytes) {
    return codec::exif_orientation(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                   bytes.size());
}

TEST(ExifOrientation, ReadsTheTagInEitherByteOrder) {
    const std::string width = entry_le(0x0100, 3, 640);
    EXPECT_EQ(orientation_of(exif_le({width, entry_le(0x0112, 3, 6)}, 2)), 6);
    const std::string big = std::string("Exif\0\0MM", 8) + test::be16(42) + test::be32(8) +
                            test::be16(1) + test::be16(0x0112) + test::be16(3) + test::be32(1) +
                            test::be16(8) + test::be16(0) + test::be32(0);
    EXPECT_EQ(orientation_of(big), 8);
}

TEST(ExifOrientation, DamagedOrHostileDataGivesTheStoredOrientation) {
    const std::string good = exif_le({entry_le(0x0112, 3, 3)}, 1);
    ASSERT_EQ(orientation_of(good), 3);
    struct Case {
        const char* what;
        std::string bytes;
    };
    // The cut by 8 leaves 24 of 32 bytes, ending just before the value of the entry that starts at
    // byte 16. Type 4 holding 6 would pass as an orientation if the type were ignored.
    const std::vector<Case> cases = {
        {"no Exif prefix", "JFIF" + good.substr(4)},
        {"cut inside the entry", good.substr(0, good.size() - 8)},
        {"cut inside the header", good.substr(0, 9)},
        {"more entries than bytes", exif_le({entry_le(0x0100, 3, 3)}, 60000)},
        {"directory beyond the end",
         std::string("Exif\0\0II", 8) + le16(42) + le32(0xFFFFFFF0) + le16(1)},
        {"unknown byte order", std::string("Exif\0\0XX", 8) + good.substr(8)},
        {"not 42", std::string("Exif\0\0II", 8) + le16(43) + good.substr(10)},
        {"value out of range", exif_le({entry_le(0x0112, 3, 9)}, 1)},
        {"wrong type", exif_le({entry_le(0x0112, 4, 6)}, 1)},
        {"empty", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(orientation_of(c.bytes), 1) << c.what;
    }
    EXPECT_EQ(codec::exif_orientation(nullptr, 0), 1);
}

}  // namespace
}  // namespace trelmo
