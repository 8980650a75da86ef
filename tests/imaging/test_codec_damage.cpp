// Hostile image files: truncated, corrupt, or claiming sizes that cannot be had. Each gives an
// Error that names the file; none crashes or yields part of an image. The fixtures are made
// here from valid encodings, each named after what it guards.
#include <gtest/gtest.h>
#include <tiffio.h>

#include <functional>

#include "base/error.h"
#include "imaging/codecs/codec.h"
#include "imaging/colour_management.h"
#include "support/codec_fixtures.h"
#include "support/pixel_test_util.h"
#include "support/row_collector.h"
#include "support/test_support.h"

namespace trelmo {
namespace {

// The error of reading `path` whole; reading it row by row into a sink that lends no memory
// must fail with the same message.
std::string read_error(const std::string& path) {
    std::string streamed;
    try {
        test::RowCollector sink;
        read_image_rows(path, sink);
    } catch (const Error& e) {
        streamed = e.what();
    }
    try {
        read_image(path);
    } catch (const Error& e) {
        EXPECT_EQ(streamed, e.what()) << "row by row";
        return e.what();
    }
    ADD_FAILURE() << "reading " << path << " did not fail";
    return "";
}

std::string prefix(const std::string& path) {
    return "Cannot read image \"" + path + "\": ";
}

std::string encoded(const std::string& ext, const Image& image) {
    test::TempDir dir;
    const std::string path = dir.file("source" + ext);
    write_image(path, image, WriteOptions{});
    return test::read_file(path);
}

TEST(CodecDamage, TruncatedFilesOfEachFormatAreErrors) {
    test::TempDir dir;
    const Image image = test::random_image(64, 48, PixelFormat{}, 21);
    for (const char* ext : {".png", ".jpg", ".tif"}) {
        const std::string whole = encoded(ext, image);
        for (const std::size_t keep : {std::size_t{12}, whole.size() / 10, whole.size() / 2,
                                       whole.size() * 9 / 10, whole.size() - 1}) {
            SCOPED_TRACE(std::string(ext) + " cut to " + std::to_string(keep));
            const std::string path = dir.file(std::string("3").append(ext));
            test::write_file(path, whole.substr(0, keep));
            EXPECT_EQ(read_error(path), prefix(path) + "the file is truncated.");
        }
    }
}

TEST(CodecDamage, TiffWhoseStripDataIsCutOffIsTruncated) {
    test::TempDir dir;
    const std::string path = dir.file("cut.tif");
    // The directory comes first and is whole; the strip it describes is not.
    test::write_file(path, test::tiff_grey_file(20, 10, 1, test::tiff_data_offset, 200,
                                                std::string(150, '\x40')));
    EXPECT_EQ(read_error(path), prefix(path) + "the file is truncated.");
    test::write_file(path, test::tiff_grey_file(20, 10, 1, test::tiff_data_offset, 200,
                                                std::string(200, '\x40')));
    const DecodedImage whole = read_image(path);
    EXPECT_TRUE(whole.image == Image(20, 10, PixelFormat{ColorType::L, 8}, Color{0x40}));
}

struct Damage {
    const char* name;  // what the fixture guards
    const char* ext;
    std::function<std::string()> bytes;
};

std::string flip(std::string s, std::size_t at) {
    s[at] = static_cast<char>(s[at] ^ 0x5A);
    return s;
}

std::size_t find_or_fail(const std::string& s, const std::string& what) {
    const std::size_t at = s.find(what);
    EXPECT_NE(at, std::string::npos) << "marker not found";
    return at == std::string::npos ? 0 : at;
}

std::string png_header(std::uint32_t w, std::uint32_t h, int depth, int colour) {
    std::string ihdr = test::be32(w) + test::be32(h);
    ihdr += static_cast<char>(depth);
    ihdr += static_cast<char>(colour);
    ihdr += std::string(3, '\0');
    return std::string("\x89PNG\r\n\x1a\n", 8) + test::png_chunk("IHDR", ihdr);
}

// A 16 x 16 grey PNG whose zlib stream holds only `rows` rows.
std::string png_short_stream(std::size_t rows) {
    return test::png_file(16, 16, 8, 0, 0, std::string(rows * 17, '\0'));
}

std::string tiff_with(const std::function<void(TIFF*)>& tags, const std::string& data) {
    test::TempDir dir;
    const std::string path = dir.file("t.tif");
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    tags(tif);
    TIFFWriteEncodedStrip(tif, 0, const_cast<char*>(data.data()),
                          static_cast<tmsize_t>(data.size()));
    TIFFClose(tif);
    return test::read_file(path);
}

void grey_tags(TIFF* tif, std::uint32_t w, std::uint32_t h) {
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, w);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, h);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, h);
}

TEST(CodecDamage, CorruptFilesAreErrorsNamingTheFile) {
    const Image image = test::random_image(64, 48, PixelFormat{}, 22);
    const std::vector<Damage> cases = {
        {"a PNG header whose checksum fails", ".png",
         [&] { return flip(encoded(".png", image), 17); }},
        {"PNG image data whose checksum fails", ".png",
         [&] {
             const std::string s = encoded(".png", image);
             return flip(s, find_or_fail(s, "IDAT") + 40);
         }},
        {"a PNG zlib stream that is not zlib", ".png",
         [] {
             return png_header(16, 16, 8, 0) + test::png_chunk("IDAT", std::string(40, '\xEE')) +
                    test::png_chunk("IEND", "");
         }},
        {"a PNG whose image data ends after 5 of 16 rows", ".png",
         [] { return png_short_stream(5); }},
        {"a PNG with an impossible bit depth", ".png",
         [] { return png_header(16, 16, 7, 0) + test::png_chunk("IEND", ""); }},
        {"a JPEG frame of an unsupported precision", ".jpg",
         [&] {
             std::string s = encoded(".jpg", image);
             s[find_or_fail(s, "\xFF\xC0") + 4] = 7;
             return s;
         }},
        {"a JPEG scan broken by a stray marker (libjpeg only warns)", ".jpg",
         [&] {
             std::string s = encoded(".jpg", image);
             const std::size_t scan = find_or_fail(s, "\xFF\xDA");
             s.replace(scan + 300, 2, "\xFF\xD3");
             return s;
         }},
        {"a JPEG without a frame header", ".jpg",
         [] { return std::string("\xFF\xD8\xFF\xD9", 4); }},
        {"a TIFF of an unknown compression scheme", ".tif",
         [] {
             return test::tiff_grey_file(4, 4, 12345, test::tiff_data_offset, 16,
                                         std::string(16, 'x'));
         }},
        {"a TIFF directory at offset 0", ".tif",
         [] { return std::string("II*\0\0\0\0\0", 8) + std::string(100, '\0'); }},
        {"a TIFF directory inside the header", ".tif",
         [] { return std::string("II*\0\3\0\0\0", 8) + std::string(300, '\xFF'); }},
        {"TIFF LZW data that is not LZW", ".tif",
         [] {
             std::string s = tiff_with(
                 [](TIFF* t) {
                     grey_tags(t, 64, 64);
                     TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
                 },
                 std::string(64 * 64, '\x11'));
             // The strip follows the 8-byte header; overwrite its codes.
             for (std::size_t i = 8; i < 40; ++i) {
                 s[i] = '\xFF';
             }
             return s;
         }},
        {"a TIFF with floating-point samples", ".tif",
         [] {
             return tiff_with(
                 [](TIFF* t) {
                     grey_tags(t, 4, 4);
                     TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 32);
                     TIFFSetField(t, TIFFTAG_SAMPLEFORMAT, SAMPLEFORMAT_IEEEFP);
                 },
                 std::string(64, '\0'));
         }},
    };
    test::TempDir dir;
    for (const Damage& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file(std::string("bad") + c.ext);
        test::write_file(path, c.bytes());
        const std::string message = read_error(path);
        EXPECT_EQ(message.rfind(prefix(path), 0), 0u) << message;
        EXPECT_EQ(message.back(), '.') << message;
    }
}

TEST(CodecDamage, HugeClaimedSizesAreErrorsAndProbeReportsThem) {
    struct Claim {
        const char* name;
        std::string bytes;
        std::size_t width;
        std::size_t height;
        bool libtiff_opens = true;  // libtiff refuses some headers outright
    };
    const std::string one_row = std::string(1, '\0') + std::string(300000, '\x7F');
    std::string jpeg = encoded(".jpg", test::random_image(64, 48, PixelFormat{}, 23));
    const std::size_t sof = jpeg.find("\xFF\xC0");
    ASSERT_NE(sof, std::string::npos);
    jpeg.replace(sof + 5, 4, test::be16(65500) + test::be16(65500));  // height, then width
    const std::vector<Claim> claims = {
        {"PNG of 100000 x 100000 RGB with one row of data",
         test::png_file(100000, 100000, 8, 2, 0, one_row), 100000, 100000},
        {"PNG whose byte count overflows",
         test::png_file(0x7fffffff, 0x7fffffff, 16, 6, 0, one_row), 0x7fffffff, 0x7fffffff},
        {"TIFF of 100000 x 100000 whose strip is past the end",
         test::tiff_grey_file(100000, 100000, 1, test::tiff_data_offset, 0xFFFFFFFF, "abcd"),
         100000, 100000},
        {"TIFF of 100000 x 100000 with a 100-byte strip",
         test::tiff_grey_file(100000, 100000, 1, test::tiff_data_offset, 100,
                              std::string(100, 'a')),
         100000, 100000},
        {"TIFF of 4294967295 x 4294967295",
         test::tiff_grey_file(0xFFFFFFFF, 0xFFFFFFFF, 1, test::tiff_data_offset, 100,
                              std::string(100, 'a')),
         0xFFFFFFFF, 0xFFFFFFFF, false},
        {"JPEG claiming 65500 x 65500", jpeg, 65500, 65500},
    };
    test::TempDir dir;
    for (const Claim& c : claims) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file("huge.img");
        test::write_file(path, c.bytes);
        if (c.libtiff_opens) {
            const ImageSize s = probe_image_size(path);
            EXPECT_EQ(s.width, c.width);
            EXPECT_EQ(s.height, c.height);
        } else {
            EXPECT_THROW(probe_image_size(path), Error);
        }
        const std::string message = read_error(path);
        EXPECT_EQ(message.rfind(prefix(path), 0), 0u) << message;
    }
}

// A sink that cannot get the memory for what it makes of the image's rows (a fit's tables).
class NoMemorySink final : public RowSink {
  public:
    bool begin(const DecodedHeader&) override { throw std::bad_alloc(); }
    void put_rows(std::size_t, std::size_t, const std::uint8_t*) override {}
};

TEST(CodecDamage, CompressedTiffDataMustBeAbleToHoldItsPixels) {
    // Deflate, LZW and PackBits pack at most about 1032, 3641 and 64 bytes into one: 2000
    // bytes claiming 100000 x 100000 pixels are refused before any of it is decoded. CCITT
    // and JPEG have no such bound, and a claim they could hold goes on to the decoder.
    test::TempDir dir;
    struct Case {
        std::uint16_t compression;
        const char* name;
    };
    for (const Case& c :
         {Case{COMPRESSION_ADOBE_DEFLATE, "deflate"}, Case{COMPRESSION_DEFLATE, "deflate"},
          Case{COMPRESSION_LZW, "LZW"}, Case{COMPRESSION_PACKBITS, "PackBits"}}) {
        SCOPED_TRACE(c.compression);
        const std::string path = dir.file("packed.tif");
        test::write_file(
            path, test::tiff_grey_file(100000, 100000, c.compression, test::tiff_data_offset, 2000,
                                       std::string(2000, '\0')));
        EXPECT_EQ(read_error(path), prefix(path) +
                                        "the file is damaged or claims more than it holds "
                                        "(100000 x 100000 pixels from 2000 bytes of " +
                                        c.name + " data).");
    }
    // PackBits at its tightest (runs of 128 bytes in 2) is within the bound and decodes.
    std::string runs;
    for (int k = 0; k < 32; ++k) {
        runs += "\x81\x07";
    }
    const std::string tight = dir.file("tight.tif");
    test::write_file(tight, test::tiff_grey_file(64, 64, COMPRESSION_PACKBITS,
                                                 test::tiff_data_offset, 64, runs));
    EXPECT_EQ(read_image(tight).image, Image(64, 64, test::kL8, Color{7, 7, 7, 0}));
}

TEST(CodecDamage, AnUnsupportedCompressionIsRefusedAtTheHeader) {
    // 64 bytes of JPEG 2000 (which libtiff does not decode) claiming 100000000 x 8 pixels: the
    // reader refuses it before the sink hears of the image, so nothing is made for its size.
    test::TempDir dir;
    const std::string path = dir.file("j2k.tif");
    test::write_file(path, test::tiff_grey_file(100000000, 8, 34712, test::tiff_data_offset, 64,
                                                std::string(64, '\0')));
    EXPECT_EQ(read_error(path), prefix(path) + "the TIFF compression 34712 is not supported.");
    struct HeaderSink final : RowSink {
        bool begun = false;
        bool begin(const DecodedHeader&) override {
            begun = true;
            return false;
        }
        void put_rows(std::size_t, std::size_t, const std::uint8_t*) override {}
    } sink;
    EXPECT_THROW(read_image_rows(path, sink), Error);
    EXPECT_FALSE(sink.begun);
}

TEST(CodecDamage, AClaimFarBeyondTheFileThatMemoryCannotHoldIsCalledDamaged) {
    // Guards: a 2 KB TIFF declaring old-JPEG compression and a width of 2147483672 said only
    // "not enough memory".
    test::TempDir dir;
    const std::string path = dir.file("ojpeg.tif");
    test::write_file(path, test::tiff_grey_file(2147483672u, 1000000000u, 6, test::tiff_data_offset,
                                                2000, std::string(2000, '\0')));
    const std::string claim = prefix(path) +
                              "the file is damaged or claims more than it holds (2147483672 x "
                              "1000000000 pixels in 2122 bytes), and there is not enough memory "
                              "to try.";
    EXPECT_EQ(test::error_of([&] { read_image(path); }), claim);
    NoMemorySink fit;
    EXPECT_EQ(test::error_of([&] { read_image_rows(path, fit); }), claim);
    // A claim the file could hold keeps the plain reason.
    const std::string small = dir.file("small.tif");
    test::write_file(
        small, test::tiff_grey_file(20, 10, 1, test::tiff_data_offset, 200, std::string(200, 'a')));
    EXPECT_EQ(test::error_of([&] { read_image_rows(small, fit); }),
              prefix(small) + "not enough memory to decode the image.");
}

// Rewrites the value of a directory entry of a little-endian classic TIFF as a LONG.
std::string patch_tiff_entry(std::string s, std::uint16_t tag, std::uint32_t value) {
    const auto u16 = [&](std::size_t at) {
        return static_cast<unsigned>(static_cast<unsigned char>(s[at])) |
               static_cast<unsigned>(static_cast<unsigned char>(s[at + 1])) << 8;
    };
    const std::size_t ifd = u16(4) | u16(6) << 16;
    for (std::size_t i = 0; i < u16(ifd); ++i) {
        const std::size_t e = ifd + 2 + 12 * i;
        if (u16(e) == tag) {
            s[e + 2] = 4;  // LONG
            s[e + 3] = 0;
            for (int b = 0; b < 4; ++b) {
                s[e + 8 + static_cast<std::size_t>(b)] =
                    static_cast<char>((value >> (8 * b)) & 0xFF);
            }
            return s;
        }
    }
    ADD_FAILURE() << "tag " << tag << " not found";
    return s;
}

TEST(CodecDamage, TilesFarLargerThanTheImageAreRefused) {
    // A 40 x 30 image that claims tiles of 2^30 x 2^30 pixels: libtiff would clear gigabytes.
    test::TempDir dir;
    const std::string source = dir.file("tiled.tif");
    TIFF* tif = TIFFOpen(source.c_str(), "w");
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, 40);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, 30);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    TIFFSetField(tif, TIFFTAG_TILEWIDTH, 48);
    TIFFSetField(tif, TIFFTAG_TILELENGTH, 32);
    std::vector<std::uint8_t> tile(48 * 32, 9);
    TIFFWriteEncodedTile(tif, 0, tile.data(), static_cast<tmsize_t>(tile.size()));
    TIFFClose(tif);
    const std::string good = test::read_file(source);
    EXPECT_TRUE(read_image(source).image == Image(40, 30, PixelFormat{ColorType::L, 8}, Color{9}));

    const std::string path = dir.file("huge-tiles.tif");
    test::write_file(path, patch_tiff_entry(patch_tiff_entry(good, TIFFTAG_TILEWIDTH, 1u << 30),
                                            TIFFTAG_TILELENGTH, 1u << 30));
    EXPECT_EQ(read_error(path),
              prefix(path) +
                  "the TIFF data is damaged or unsupported (tiles of 1073741824 x "
                  "1073741824 pixels for an image of 40 x 30).");
}

TEST(CodecDamage, UncompressedTiffMustHoldItsPixels) {
    // 32779 x 10 pixels of 31233 samples each (dropped all but one) in a file of 200 bytes:
    // refused before any row buffer of gigabytes is made.
    test::TempDir dir;
    const std::string path = dir.file("many-samples.tif");
    std::string bytes =
        test::tiff_grey_file(32779, 10, 1, test::tiff_data_offset, 64, std::string(64, 'a'));
    bytes = patch_tiff_entry(bytes, TIFFTAG_SAMPLESPERPIXEL, 31233);
    test::write_file(path, bytes);
    EXPECT_EQ(read_error(path), prefix(path) + "the file is truncated.");
}

TEST(CodecDamage, SizeWhoseByteCountOverflowsSaysSo) {
    test::TempDir dir;
    const std::string path = dir.file("huge.png");
    test::write_file(path, test::png_file(0x7fffffff, 0x7fffffff, 16, 6, 0, std::string(9, '\0')));
    EXPECT_EQ(read_error(path),
              prefix(path) + "an image of 2147483647 x 2147483647 pixels is too large.");
}

// Every entropy coding libjpeg knows decodes: the same coefficients give the same pixels
// whether Huffman or arithmetic coded, sequential or progressive, with restart markers or not.
TEST(CodecDamage, EveryJpegCodingOfAnImageDecodesToTheSamePixels) {
    test::TempDir dir;
    const Image image = test::random_image(600, 400, PixelFormat{ColorType::RGB, 8}, 31);
    const std::string path = dir.file("view.jpg");
    test::write_file(path, test::jpeg_file(image, {}));
    const Image baseline = read_image(path).image;
    struct Coding {
        const char* name;
        test::JpegCoding coding;
    };
    const std::vector<Coding> codings = {
        {"Huffman, progressive", {false, true, 0}},
        {"Huffman, a restart marker every MCU row", {false, false, 1}},
        {"arithmetic", {true, false, 0}},
        {"arithmetic, progressive", {true, true, 0}},
        {"arithmetic, a restart marker every MCU row", {true, false, 1}},
        {"arithmetic, a restart marker every third MCU row", {true, false, 3}},
        {"arithmetic, progressive, a restart marker every MCU row", {true, true, 1}},
    };
    for (const Coding& c : codings) {
        SCOPED_TRACE(c.name);
        test::write_file(path, test::jpeg_file(image, c.coding));
        EXPECT_TRUE(read_image(path).image == baseline);
    }
}

// A JPEG's entropy-coded data has no least size for a number of pixels, and libjpeg's
// arithmetic decoder goes on from zero bits without a warning once the data ends. Data that
// ends before the last MCU row of a scan is refused as a truncated file, whatever the header
// claims, so the memory a file takes follows its data: none of these decodes a pixel row
// beyond its data.
TEST(CodecDamage, AJpegWithDamagedProfileMarkersIsReadWithoutTheProfile) {
    // Guards: every libjpeg warning was fatal, so a file whose ICC markers are misnumbered,
    // repeated or missing one was refused whole ("bad ICC marker") though its pixels decode.
    Image image(48, 32, test::kRGB8);
    for (std::size_t y = 0; y < 32; ++y) {
        for (std::size_t x = 0; x < 48 * 3; ++x) {
            image.row(y)[x] = static_cast<std::uint8_t>(x * 5 + y * 7);
        }
    }
    const std::string plain = test::jpeg_file(image, {});
    const std::vector<std::uint8_t> profile = srgb_profile();
    const std::string first(profile.begin(), profile.begin() + 200);
    const std::string rest(profile.begin() + 200, profile.end());
    test::TempDir dir;
    test::write_file(dir.file("plain.jpg"), plain);
    const Image pixels = read_image(dir.file("plain.jpg")).image;

    struct Case {
        const char* name;
        std::vector<test::IccChunk> chunks;
    };
    const Case cases[] = {
        {"the second of two missing", {{1, 2, first}}},
        {"numbered 1 and 3 of 2", {{1, 2, first}, {3, 2, rest}}},
        {"number 1 twice", {{1, 2, first}, {1, 2, rest}}},
        {"numbered from 0", {{0, 2, first}, {1, 2, rest}}},
        {"counts that disagree", {{1, 2, first}, {2, 3, rest}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file("damaged.jpg");
        test::write_file(path, test::jpeg_with_icc_chunks(plain, c.chunks));
        ColourMessages messages;
        const DecodedImage decoded = read_image(path, nullptr, messages);
        EXPECT_EQ(decoded.image, pixels);
        EXPECT_TRUE(decoded.icc_profile.empty());
        ASSERT_EQ(messages.warnings.size(), 1u);
        EXPECT_NE(messages.warnings[0].find("The colour profile of \"" + path + "\" is damaged"),
                  std::string::npos)
            << messages.warnings[0];
        test::RowCollector sink;
        read_image_rows(path, sink);
        EXPECT_EQ(sink.result.warnings, messages.warnings);
    }
    // The same markers in order give the profile, and no warning.
    test::write_file(dir.file("whole.jpg"),
                     test::jpeg_with_icc_chunks(plain, {{1, 2, first}, {2, 2, rest}}));
    ColourMessages messages;
    EXPECT_EQ(read_image(dir.file("whole.jpg"), nullptr, messages).icc_profile, profile);
    EXPECT_TRUE(messages.warnings.empty());
    // Damaged scan data stays fatal with such markers too.
    test::write_file(
        dir.file("cut.jpg"),
        test::jpeg_with_icc_chunks(test::jpeg_cut_and_closed(plain, 0.5), {{1, 2, first}}));
    EXPECT_THROW(read_image(dir.file("cut.jpg")), Error);
}

TEST(CodecDamage, JpegDataEndingBeforeTheLastRowIsTruncated) {
    const PixelFormat rgb{ColorType::RGB, 8};
    const Image flat(16, 16, rgb, Color{90, 140, 200});
    const Image view = test::random_image(600, 400, rgb, 32);
    Image flat_lower_half = view;
    for (std::size_t y = 200; y < 400; ++y) {
        std::fill_n(flat_lower_half.row(y), 600 * 3, std::uint8_t{128});
    }
    const test::JpegCoding arithmetic{true, false, 0};
    const test::JpegCoding progressive{true, true, 0};
    const test::JpegCoding restarts{true, false, 1};
    struct Hostile {
        const char* name;
        std::string bytes;
    };
    const std::vector<Hostile> files = {
        // 326 bytes whose zero bits would decode as 60000 x 60000 flat pixels, 10.8 GB.
        {"arithmetic, 16 x 16 claiming 60000 x 60000",
         test::jpeg_claiming_size(test::jpeg_file(flat, arithmetic), 60000, 60000)},
        // Would be a print of 322 MB from a 326-byte file.
        {"arithmetic, 16 x 16 claiming 12000 x 9000",
         test::jpeg_claiming_size(test::jpeg_file(flat, arithmetic), 12000, 9000)},
        // Progressive: the coefficients of 65500 x 65500 would take 26 GB.
        {"progressive arithmetic, 16 x 16 claiming 65500 x 65500",
         test::jpeg_claiming_size(test::jpeg_file(flat, progressive), 65500, 65500)},
        {"arithmetic, 600 x 400 with half its data gone, closed with an end marker",
         test::jpeg_cut_and_closed(test::jpeg_file(view, arithmetic), 0.5)},
        {"arithmetic, 600 x 400 with a tenth of its data gone",
         test::jpeg_cut_and_closed(test::jpeg_file(view, arithmetic), 0.9)},
        {"progressive arithmetic, 600 x 400 with half its data gone",
         test::jpeg_cut_and_closed(test::jpeg_file(view, progressive), 0.5)},
        // libjpeg's own encoder leaves out the zero bytes that end the data of a flat lower
        // half; such a file cannot be told from one cut short, and is refused the same way.
        {"arithmetic, 600 x 400 whose lower half is one flat grey",
         test::jpeg_file(flat_lower_half, arithmetic)},
    };
    test::TempDir dir;
    for (const Hostile& f : files) {
        SCOPED_TRACE(f.name);
        const std::string path = dir.file("1.jpg");
        test::write_file(path, f.bytes);
        EXPECT_EQ(read_error(path), prefix(path) + "the file is truncated.");
    }
    // Where the decoder meets a marker it does not expect, the data is damaged: the Huffman
    // twin of the cut file, and an arithmetic one whose next restart marker is missing.
    const std::vector<Hostile> damaged = {
        {"Huffman, 600 x 400 with half its data gone, closed with an end marker",
         test::jpeg_cut_and_closed(test::jpeg_file(view, {}), 0.5)},
        {"arithmetic with restart markers, 600 x 400 with half its data gone",
         test::jpeg_cut_and_closed(test::jpeg_file(view, restarts), 0.5)},
    };
    for (const Hostile& f : damaged) {
        SCOPED_TRACE(f.name);
        const std::string path = dir.file("1.jpg");
        test::write_file(path, f.bytes);
        EXPECT_EQ(
            read_error(path).rfind(prefix(path) + "the JPEG data is damaged or unsupported (", 0),
            0u);
    }
}

}  // namespace
}  // namespace trelmo
