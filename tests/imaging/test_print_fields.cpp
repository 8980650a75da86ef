// What a print file says about itself, byte for byte: the exact densities in TIFF, PNG and
// JPEG, JPEG prints without chroma subsampling, and CMYK prints as separated TIFF only.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <tiffio.h>
#include <unistd.h>

#include <bit>
#include <cstring>
#include <filesystem>

#include "imaging/codecs/codec.h"
#include "imaging/codecs/density_fields.h"
#include "imaging/codecs/tiff_resolution.h"
#include "support/codec_fixtures.h"
#include "support/test_support.h"

namespace trelmo {
namespace {

using codec::JfifDensity;
using codec::TiffRational;

// Checks files by their raw bytes, so the rounding or tolerance of a decoder cannot hide a wrong
// field. The density tests write a small image (or patch a TIFF made by libtiff), read the whole
// file into a string and compare the values at the offsets the format lays down; for PNG and JPEG
// the conversion function is tested alone first. native_at does the reading for both TIFF layouts,
// copying with memcpy because an offset need not be aligned; it checks no bounds, so callers must
// pass an offset inside the string. The CMYK tests go through libtiff and read_image instead.
template <typename T>
T native_at(const std::string& bytes, std::size_t at) {
    T v;
    std::memcpy(&v, bytes.data() + at, sizeof v);
    return v;
}

// The two 32-bit terms stored for a RATIONAL tag of a classic little- or big-endian TIFF
// written in the machine's order (as our writer does), read straight from the file's bytes.
TiffRational stored_rational(const std::string& bytes, std::uint16_t tag) {
    EXPECT_EQ(bytes.substr(0, 2), std::endian::native == std::endian::little ? "II" : "MM");
    // The classic header is the byte order mark (2 bytes), the version (2) and the offset of the
    // first directory (4). Offsets count from the start of the file, so they index the string
    // directly.
    const auto ifd = native_at<std::uint32_t>(bytes, 4);
    const auto entries = native_at<std::uint16_t>(bytes, ifd);
    for (std::size_t i = 0; i < entries; ++i) {
        // A directory is a 2-byte count followed by 12-byte entries: tag (2), type (2), count (4),
        // value (4). Entry 3 thus starts at ifd + 2 + 36.
        const std::size_t at = ifd + 2 + i * 12;
        if (native_at<std::uint16_t>(bytes, at) == tag) {
            EXPECT_EQ(native_at<std::uint16_t>(bytes, at + 2), 5);  // RATIONAL
            // Two 32-bit terms do not fit in the 4-byte value field, so the field holds the file
            // offset of the numerator, with the denominator 4 bytes after it.
            const auto value = native_at<std::uint32_t>(bytes, at + 8);
            return {native_at<std::uint32_t>(bytes, value),
                    native_at<std::uint32_t>(bytes, value + 4)};
        }
    }
    // ADD_FAILURE, not an ASSERT macro: those return without a value and do not compile in a
    // function that returns one.
    ADD_FAILURE() << "no tag " << tag;
    return {};
}

TEST(PrintDensity, TiffStoresTheExactRationalOfTheDecimalText) {
    struct Case {
        double x, y;
        TiffRational want_x, want_y;
    };
    // The wanted fractions are in lowest terms: 1200.25 is 120025/100, which reduces by 25 to
    // 4801/4, and 600.125 is 600125/1000, which reduces by 125 to 4801/8. A double cannot hold
    // 720.3 exactly, so 7203/10 comes only from its decimal text. x and y differ in each case, so
    // swapped tags fail.
    for (const Case& c :
         {Case{720.3, 300.1, {7203, 10}, {3001, 10}}, Case{1440, 720, {1440, 1}, {720, 1}},
          Case{1200.25, 0.5, {4801, 4}, {1, 2}},
          Case{2400.0001, 600.125, {24000001, 10000}, {4801, 8}}}) {
        SCOPED_TRACE(std::to_string(c.x) + " x " + std::to_string(c.y));
        test::TempDir dir;
        const std::string path = dir.file("print.tif");
        write_image(path, Image(4, 3, PixelFormat{}, Color{1, 2, 3, 0}),
                    WriteOptions{c.x, c.y, {}});
        const std::string bytes = test::read_file(path);
        EXPECT_EQ(stored_rational(bytes, TIFFTAG_XRESOLUTION), c.want_x);
        EXPECT_EQ(stored_rational(bytes, TIFFTAG_YRESOLUTION), c.want_y);
        EXPECT_EQ(read_image(path).image, Image(4, 3, PixelFormat{}, Color{1, 2, 3, 0}));
    }
}

TEST(PrintDensity, BigTiffGetsTheExactRationalInsideItsEntries) {
    // A BigTIFF entry holds an 8-byte value inline. A small BigTIFF made by libtiff stands
    // for a print beyond 4 GiB.
    test::TempDir dir;
    const std::string path = dir.file("big.tif");
    // The 8 in the mode makes libtiff write a BigTIFF whatever the size.
    TIFF* t = TIFFOpen(path.c_str(), "w8");
    ASSERT_NE(t, nullptr);
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, 1);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, 1);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    // The two resolution entries must exist before they can be patched. Their value 1.0 differs
    // from both patched values, so an entry left alone is noticed.
    TIFFSetField(t, TIFFTAG_XRESOLUTION, 1.0);
    TIFFSetField(t, TIFFTAG_YRESOLUTION, 1.0);
    std::uint8_t px = 0;
    TIFFWriteScanline(t, &px, 0, 0);
    // Closing writes the directory to disk, so it has to come before the file is opened again for
    // patching.
    TIFFClose(t);
    const int fd = ::open(path.c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    codec::patch_tiff_resolution(fd, path, {7203, 10}, {3001, 10});
    ::close(fd);
    const std::string bytes = test::read_file(path);
    // Version 43 marks a BigTIFF, 42 a classic file. The offsets below hold for BigTIFF only, so
    // the test stops here on anything else.
    ASSERT_EQ(native_at<std::uint16_t>(bytes, 2), 43);
    const auto ifd = native_at<std::uint64_t>(bytes, 8);
    const auto entries = native_at<std::uint64_t>(bytes, ifd);
    int found = 0;
    for (std::size_t i = 0; i < entries; ++i) {
        // Here the count takes 8 bytes and an entry 20: tag (2), type (2), count (8), value (8).
        // The value therefore starts at byte 12 of the entry, numerator first, denominator at byte
        // 16.
        const std::size_t at = ifd + 8 + i * 20;
        const auto tag = native_at<std::uint16_t>(bytes, at);
        if (tag == TIFFTAG_XRESOLUTION || tag == TIFFTAG_YRESOLUTION) {
            const TiffRational r{native_at<std::uint32_t>(bytes, at + 12),
                                 native_at<std::uint32_t>(bytes, at + 16)};
            EXPECT_EQ(
                r, (tag == TIFFTAG_XRESOLUTION ? TiffRational{7203, 10} : TiffRational{3001, 10}));
            ++found;
        }
    }
    // Without this count the test would pass on a directory that has neither tag.
    EXPECT_EQ(found, 2);
}

TEST(PrintDensity, PngStoresTheNearestWholePixelsPerMetre) {
    struct Case {
        double ppi;
        std::uint32_t ppm;
    };
    // ppi * 5000 / 127 exactly: 720.3 -> 28358.27, 300.1 -> 11814.96, 1440 -> 56692.91,
    // 2540 -> 100000 exactly, 25.4127 -> 1000.5 exactly (to even; a double division gives
    // 1000.5000000000001), 0.0127 -> 0.5, kept at the smallest value 1.
    for (const Case& c : {Case{720.3, 28358}, Case{300.1, 11815}, Case{1440, 56693},
                          Case{2540, 100000}, Case{25.4127, 1000}, Case{0.0127, 1}}) {
        SCOPED_TRACE(std::to_string(c.ppi));
        EXPECT_EQ(codec::png_pixels_per_metre(c.ppi), c.ppm);
    }
    test::TempDir dir;
    const std::string path = dir.file("print.png");
    write_image(path, Image(4, 3, PixelFormat{}, Color{1, 2, 3, 0}),
                WriteOptions{720.3, 300.1, {}});
    const std::string bytes = test::read_file(path);
    const std::size_t at = bytes.find("pHYs");
    // The chunk's data follow its four-letter type: x and y as big-endian 32-bit numbers, then one
    // unit byte, where 1 means the metre. That makes the 9 bytes compared below.
    ASSERT_NE(at, std::string::npos);
    EXPECT_EQ(bytes.substr(at + 4, 9),
              test::be32(28358) + test::be32(11815) + std::string(1, '\1'));
}

TEST(PrintDensity, JpegTakesTheJfifUnitThatHoldsTheDensitiesBest) {
    struct Case {
        double x, y;
        // Unit first, then x and y: 1 is dots per inch, 2 dots per centimetre. The fields are 16
        // bits wide, so 100000 ppi does not fit in inches and goes to centimetres: 100000 / 2.54
        // rounds to 39370 and 300 / 2.54 to 118. 254 x 127 is exact in both units (100 x 50 per
        // centimetre) and stays in inches.
        JfifDensity want;
    };
    // 299.72 and 149.86 ppi are exactly 118 and 59 dots per centimetre.
    for (const Case& c : {Case{1440, 720, {1, 1440, 720}}, Case{720.3, 300.1, {1, 720, 300}},
                          Case{299.72, 149.86, {2, 118, 59}}, Case{254, 127, {1, 254, 127}},
                          Case{100000, 300, {2, 39370, 118}}}) {
        SCOPED_TRACE(std::to_string(c.x) + " x " + std::to_string(c.y));
        EXPECT_EQ(codec::jfif_density(c.x, c.y), c.want);
    }
    test::TempDir dir;
    const std::string path = dir.file("print.jpg");
    write_image(path, Image(8, 8, PixelFormat{}, Color{1, 2, 3, 0}),
                WriteOptions{299.72, 149.86, {}});
    const std::string bytes = test::read_file(path);
    // The length is given because the identifier ends in a zero byte, which a plain C string would
    // drop.
    const std::size_t at = bytes.find(std::string("JFIF\0", 5));
    ASSERT_NE(at, std::string::npos);
    // After the five identifier bytes come two version bytes, so the unit is at 7, x at 8 and y at
    // 10, both big-endian.
    EXPECT_EQ(bytes.substr(at + 7, 5), std::string(1, '\2') + test::be16(118) + test::be16(59));
}

TEST(PrintJpeg, EveryComponentIsSampledOneByOne) {
    for (const PixelFormat f : {PixelFormat{ColorType::RGB, 8}, PixelFormat{ColorType::L, 8}}) {
        SCOPED_TRACE(f.name());
        test::TempDir dir;
        const std::string path = dir.file("print.jpg");
        write_image(path, Image(16, 16, f, white(f)), WriteOptions{});
        const std::string bytes = test::read_file(path);
        // FF C0 is the frame header of a baseline JPEG. A progressive file has FF C2 instead and
        // would fail at the next check.
        const std::size_t sof = bytes.find("\xFF\xC0");
        ASSERT_NE(sof, std::string::npos);
        // SOF0: length (2), precision (1), height (2), width (2), components, then for each
        // component its id, sampling factors (horizontal << 4 | vertical) and table.
        const auto components = static_cast<std::size_t>(bytes[sof + 9]);
        ASSERT_EQ(components, static_cast<std::size_t>(f.channels()));
        for (std::size_t c = 0; c < components; ++c) {
            // 0x11 is one sample in each direction. With chroma halved both ways the first
            // component would usually read 0x22. The cast keeps a signed char from turning high
            // bytes negative before the comparison.
            EXPECT_EQ(static_cast<unsigned char>(bytes[sof + 10 + 3 * c + 1]), 0x11) << c;
        }
    }
}

TEST(PrintCmyk, TiffIsSeparatedWithTheCmykInkSetAndReadsBackExactly) {
    for (const int bits : {8, 16}) {
        SCOPED_TRACE(bits);
        const PixelFormat f{ColorType::CMYK, bits};
        const Image image = test::random_image(7, 5, f, 3);
        test::TempDir dir;
        const std::string path = dir.file("print.tif");
        WriteOptions options{600, 300, {}};
        options.icc_profile = test::icc_profile(false, 400);
        // Bytes 16 to 19 of an ICC header name the colour space of the data; they have to match
        // the CMYK pixels the profile is attached to.
        std::memcpy(options.icc_profile.data() + 16, "CMYK", 4);
        write_image(path, image, options);
        TIFF* tif = TIFFOpen(path.c_str(), "r");
        ASSERT_NE(tif, nullptr);
        // TIFFGetField is variadic and writes through the pointers unchecked, so the variables
        // must have the 16-bit type of these tags. The zeros equal none of the expected values, so
        // a tag that is not found fails.
        std::uint16_t photometric = 0, inkset = 0, spp = 0, bps = 0;
        TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric);
        TIFFGetField(tif, TIFFTAG_INKSET, &inkset);
        TIFFGetField(tif, TIFFTAG_SAMPLESPERPIXEL, &spp);
        TIFFGetField(tif, TIFFTAG_BITSPERSAMPLE, &bps);
        TIFFClose(tif);
        EXPECT_EQ(photometric, PHOTOMETRIC_SEPARATED);
        EXPECT_EQ(inkset, INKSET_CMYK);
        EXPECT_EQ(spp, 4);
        EXPECT_EQ(bps, bits);
        const DecodedImage back = read_image(path);
        // Random pixels come back equal only if the file is lossless and no colour conversion
        // takes place in either direction.
        EXPECT_EQ(back.image, image);
        EXPECT_EQ(back.icc_profile, options.icc_profile);
    }
}

TEST(PrintCmyk, PngAndJpegAreRefusedNamingTiffAndCreateNothing) {
    const Image image(4, 4, PixelFormat{ColorType::CMYK, 8}, Color{0, 0, 0, 255});
    // The capitals in the last name show that the refusal does not depend on the case of the
    // extension.
    for (const char* name : {"print.png", "print.jpg", "print.JPEG"}) {
        SCOPED_TRACE(name);
        test::TempDir dir;
        const std::string path = dir.file(name);
        const std::string message =
            test::error_of([&] { write_image(path, image, WriteOptions{}); });
        EXPECT_NE(message.find("CMYK"), std::string::npos) << message;
        EXPECT_NE(message.find(".tif"), std::string::npos) << message;
        // An empty folder also rules out a temporary file left behind by the refused write.
        EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
    }
}

}  // namespace
}  // namespace trelmo
