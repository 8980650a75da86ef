// Files our writers never produce but users have: palette, sub-byte grey, transparency keys
// and interlacing in PNG; tiles, separate planes, compression, the other byte order, white
// is zero, colour maps, associated alpha, extra samples, CMYK, CIE L*a*b*, orientations and
// JPEG-in-TIFF; CMYK JPEG and EXIF orientations. Each opens in the pixel format the image
// layer promises, with the right samples, upright.
#include <gtest/gtest.h>
#include <lcms2.h>
#include <png.h>
#include <tiffio.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>

// jpeglib.h needs FILE and size_t first.
#include <jpeglib.h>

#include "base/error.h"
#include "imaging/codecs/codec.h"
#include "imaging/colour_management.h"
#include "support/codec_fixtures.h"
#include "support/row_collector.h"
#include "support/test_support.h"

namespace trelmo {
namespace {

using Samples = std::vector<std::vector<unsigned>>;  // per pixel, row-major: its samples

// An image of `w` x `h` from a list of pixels.
Image image_of(std::size_t w, std::size_t h, PixelFormat f, const Samples& pixels) {
    // The pixel list is the whole specification of the image: it is read left to right, top to
    // bottom, and must hold at least w * h entries of at least as many samples as the format has
    // channels.
    Image im(w, h, f);
    const auto ch = static_cast<std::size_t>(f.channels());
    for (std::size_t i = 0; i < w * h; ++i) {
        for (std::size_t c = 0; c < ch; ++c) {
            // Checked access makes a list that is too short throw std::out_of_range and fail the
            // test, where plain indexing would read past its end. Surplus pixels or samples are
            // ignored.
            const unsigned v = pixels.at(i).at(c);
            if (f.bits == 16) {
                // Samples of 16 bits are kept in the machine's own byte order, and memcpy writes
                // them without assuming that the byte buffer is aligned for 16-bit access. The
                // offset counts samples with no padding between rows: pixel 2, channel 1 of an RGB
                // image is sample 7, at byte 14.
                const auto s = static_cast<std::uint16_t>(v);
                std::memcpy(im.data() + 2 * (i * ch + c), &s, 2);
            } else {
                // The cast keeps the low 8 bits, so an expected value above 255 would wrap round
                // unnoticed: 256 would be stored as 0.
                im.data()[i * ch + c] = static_cast<std::uint8_t>(v);
            }
        }
    }
    return im;
}

// The file decoded whole, after checking that decoding it row by row into a sink that lends
// no memory gives the same pixels and profile (for files stored upright and not in Lab, which
// read_image hands back as stored).
DecodedImage decode_bytes(const std::string& bytes, const char* name = "file.img") {
    // The directory must live until both decodes are done, as each opens the file by its path.
    // PNG, TIFF and JPEG bytes are all stored under the same default name, so its extension says
    // nothing about the format.
    test::TempDir dir;
    test::write_file(dir.file(name), bytes);
    DecodedImage whole = read_image(dir.file(name));
    const DecodedImage streamed = test::read_streamed(dir.file(name));
    if (streamed.orientation == 1 && !streamed.lab) {
        EXPECT_TRUE(streamed.image == whole.image) << "streamed rows differ from the whole image";
        EXPECT_EQ(streamed.icc_profile, whole.icc_profile);
    }
    return whole;
}

// The format and size are checked before the samples, so that a mismatch is reported by name or
// number and not just as unequal images. A failed ASSERT leaves this helper alone: the calling
// test goes on to its next statement.
void expect_image(const Image& got, const Image& want) {
    ASSERT_EQ(got.format(), want.format()) << got.format().name() << " vs " << want.format().name();
    ASSERT_EQ(got.width(), want.width());
    ASSERT_EQ(got.height(), want.height());
    EXPECT_TRUE(got == want);
}

// ---- PNG ----------------------------------------------------------------------------------

std::string plte(const Samples& colours) {
    // A palette is three bytes per entry, red, green, blue, and an entry's place in the list is
    // its index. Two colours therefore make a chunk body of 6 bytes.
    std::string s;
    for (const auto& c : colours) {
        for (unsigned v : c) {
            s += static_cast<char>(v);
        }
    }
    return test::png_chunk("PLTE", s);
}

// Each row is a filter byte (0, no filter) followed by one index per pixel, so the two rows read 0
// 1 2 and 2 1 0. The strings are built with an explicit length because they start with a zero
// byte, which would otherwise end the literal at once.
TEST(PngLayouts, PaletteOpensAsRgb) {
    // Three colours, 8-bit indices, 3 x 2 pixels.
    const std::string rows = std::string("\0\0\1\2", 4) + std::string("\0\2\1\0", 4);
    // After the size come the bit depth 8, colour type 3 (palette) and 0 for no interlacing; the
    // palette chunk is handed over separately, ahead of nothing else here.
    const DecodedImage d = decode_bytes(
        test::png_file(3, 2, 8, 3, 0, rows, plte({{255, 0, 0}, {0, 255, 0}, {10, 20, 30}})));
    expect_image(
        d.image,
        image_of(3, 2, PixelFormat{ColorType::RGB, 8},
                 {{255, 0, 0}, {0, 255, 0}, {10, 20, 30}, {10, 20, 30}, {0, 255, 0}, {255, 0, 0}}));
}

// The index byte 0x1B is 00 01 10 11 in binary, the four indices from the high bits down. It
// covers unpacking, palette lookup and alpha in one row.
TEST(PngLayouts, PaletteWithTransparencyOpensAsRgba) {
    // 2-bit indices: 0 1 2 3 packed into one byte per row of four pixels.
    const std::string rows = std::string("\0\x1B", 2);
    // The transparency chunk has two entries for a palette of four. Indices 0 and 1 get alpha 0
    // and 128; indices past its end are opaque, hence 255 for the last two pixels.
    const std::string trns = test::png_chunk("tRNS", std::string("\x00\x80", 2));
    const DecodedImage d = decode_bytes(test::png_file(
        4, 1, 2, 3, 0, rows, plte({{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {10, 11, 12}}) + trns));
    // The fully transparent first pixel must keep its palette colour 1, 2, 3: alpha is added
    // beside the colour and does not blank it.
    expect_image(d.image,
                 image_of(4, 1, PixelFormat{ColorType::RGBA, 8},
                          {{1, 2, 3, 0}, {4, 5, 6, 128}, {7, 8, 9, 255}, {10, 11, 12, 255}}));
}

// Grey of fewer than 8 bits is stretched to the full range by 255 / (2^depth - 1): a factor of 255
// for 1 bit, 85 for 2 bits and 17 for 4 bits. Copying the raw values would give a nearly black
// picture.
TEST(PngLayouts, SubByteGreyOpensAsEightBitGrey) {
    struct Case {
        int depth;
        std::string row;  // after the filter byte
        Samples want;
    };
    // Samples are packed from the high bit down. 0xA0 starts with the bits 1 0 1 0, and its other
    // four bits are padding; 0x1B holds 0 1 2 3, which become 0, 85, 170, 255; 0x0F 0x7F holds 0
    // 15 7 15, and 7 * 17 is 119.
    for (const Case& c :
         {Case{1, "\xA0", {{255}, {0}, {255}, {0}}}, Case{2, "\x1B", {{0}, {85}, {170}, {255}}},
          Case{4, "\x0F\x7F", {{0}, {255}, {119}, {255}}}}) {
        SCOPED_TRACE(c.depth);
        // Adding the row to a zero character puts the filter byte in front. It can't be part of
        // the case's literals, because a std::string made from a plain literal stops at the first
        // zero byte.
        const DecodedImage d = decode_bytes(test::png_file(4, 1, c.depth, 0, 0, '\0' + c.row));
        expect_image(d.image, image_of(4, 1, PixelFormat{ColorType::L, 8}, c.want));
    }
}

// A grey colour key is stored as a 16-bit number whatever the depth of the samples, hence be16 for
// an 8-bit image.
TEST(PngLayouts, TransparentColourKeyBecomesAlpha) {
    const std::string trns = test::png_chunk("tRNS", test::be16(7));
    // The escapes are octal, so \10 is the sample 8 and the row reads 7 8 7 after its filter byte.
    // Pixels equal to the key 7 get alpha 0 and the neighbouring value 8 stays opaque, which shows
    // that the match is exact.
    const DecodedImage d =
        decode_bytes(test::png_file(3, 1, 8, 0, 0, std::string("\0\7\10\7", 4), trns));
    expect_image(d.image,
                 image_of(3, 1, PixelFormat{ColorType::LA, 8}, {{7, 0}, {8, 255}, {7, 0}}));
}

// The three samples tell the two byte orders apart: read the wrong way round, 0x0102 would come
// out as 0x0201, and 0xFF00 and 0x00FF would change places.
TEST(PngLayouts, SixteenBitSamplesAreBigEndianInTheFile) {
    const std::string rows = '\0' + test::be16(0x0102) + test::be16(0xFF00) + test::be16(0x00FF);
    const DecodedImage d = decode_bytes(test::png_file(1, 1, 16, 2, 0, rows));
    expect_image(d.image,
                 image_of(1, 1, PixelFormat{ColorType::RGB, 16}, {{0x0102, 0xFF00, 0x00FF}}));
}

TEST(PngLayouts, InterlacedFilesOpenWhole) {
    for (PixelFormat f : {PixelFormat{ColorType::RGB, 8}, PixelFormat{ColorType::RGBA, 16},
                          PixelFormat{ColorType::L, 8}}) {
        // The widths exercise the edges of the seven interlace passes. At width 1 the passes that
        // start at columns 4, 2 and 1 have no pixels at all, and at 5 the one starting at column 4
        // has a single column; 13 ends part way through the 8-column pattern.
        for (std::size_t w : {1, 5, 13}) {
            SCOPED_TRACE(f.name() + " width " + std::to_string(w));
            const Image image = test::random_image(w, 11, f, static_cast<std::uint32_t>(w));
            // These are the PNG colour types for grey, RGB and RGBA. A format added to the list
            // above needs its own number here, as anything other than L and RGB is labelled 6.
            const int colour_type = f.color == ColorType::L ? 0 : f.color == ColorType::RGB ? 2 : 6;
            const DecodedImage d =
                decode_bytes(test::png_file(static_cast<std::uint32_t>(w), 11, f.bits, colour_type,
                                            1, test::png_scanlines(image, true)));
            expect_image(d.image, image);
        }
    }
}

TEST(PngLayouts, InterlacedFilesOfEveryLayoutOpenAsTheirPlainTwins) {
    // Guards: the interlaced path now expands rows itself from the file's own depth, and must
    // give what libpng's expansion gives for the same pixels stored without interlacing.
    struct Layout {
        // This describes the samples as the file holds them, not as they open: a palette image has
        // one channel of indices here though it decodes to three or four.
        int colour_type;
        int bits;
        int channels;
        bool transparency;
    };
    std::vector<Layout> layouts;
    // Palette indices have at most 8 bits in PNG, so 16 is missing here while grey below has it.
    for (const int bits : {1, 2, 4, 8}) {
        for (const bool t : {false, true}) {
            layouts.push_back({PNG_COLOR_TYPE_PALETTE, bits, 1, t});
        }
    }
    for (const int bits : {1, 2, 4, 8, 16}) {
        for (const bool t : {false, true}) {
            layouts.push_back({PNG_COLOR_TYPE_GRAY, bits, 1, t});
        }
    }
    for (const int bits : {8, 16}) {
        for (const bool t : {false, true}) {
            layouts.push_back({PNG_COLOR_TYPE_RGB, bits, 3, t});
        }
        // The two types with an alpha channel of their own are listed without a transparency
        // chunk, which PNG does not allow beside real alpha.
        layouts.push_back({PNG_COLOR_TYPE_GRAY_ALPHA, bits, 2, false});
        layouts.push_back({PNG_COLOR_TYPE_RGB_ALPHA, bits, 4, false});
    }
    // One seed runs through all the layouts, so each image differs from the one before, yet the
    // sequence is the same on each run. Adding or reordering a layout changes the pixels of those
    // after it.
    std::uint32_t seed = 1;
    for (const Layout& l : layouts) {
        for (const std::uint32_t w : {1u, 5u, 13u}) {
            SCOPED_TRACE("colour type " + std::to_string(l.colour_type) + ", " +
                         std::to_string(l.bits) + " bits" + (l.transparency ? ", tRNS" : "") +
                         ", width " + std::to_string(w));
            // Rows are padded to whole bytes: 13 pixels of 1 bit need 2 bytes, and 13 RGBA pixels
            // of 16 bits need 104. The padding bits at the end of a row get random values like the
            // rest and must not affect the picture.
            const std::size_t row_bytes =
                (w * static_cast<std::size_t>(l.channels * l.bits) + 7) / 8;
            std::vector<std::string> rows;
            for (std::uint32_t y = 0; y < 11; ++y) {
                std::string row(row_bytes, '\0');
                for (char& c : row) {
                    // A linear congruential step on an unsigned number, which wraps modulo 2^32 by
                    // definition. The high bits are the ones used below, since the low bits of
                    // such a generator repeat quickly.
                    seed = seed * 1103515245u + 12345u;
                    // Some pixels on the colour key: small values repeat often.
                    c = static_cast<char>((seed >> 16) % 3 == 0 ? 17 * ((seed >> 20) % 4)
                                                                : (seed >> 8));
                }
                rows.push_back(row);
            }
            // The plain file is the yardstick: the same rows are written twice, with interlacing
            // as the one difference, and the decoded images are compared. What the values should
            // be is pinned by the smaller tests above, with their written-out pixels.
            const DecodedImage plain = decode_bytes(test::png_written_by_libpng(
                w, 11, l.bits, l.colour_type, false, l.transparency, rows));
            const DecodedImage interlaced = decode_bytes(test::png_written_by_libpng(
                w, 11, l.bits, l.colour_type, true, l.transparency, rows));
            expect_image(interlaced.image, plain.image);
        }
    }
}

// ---- TIFF ---------------------------------------------------------------------------------

struct TiffLayout {
    // Members are set by name in the tests, and C++ requires such initialisers to follow the order
    // of declaration. Moving a member breaks the calls that name it together with one it has
    // changed places with.
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint16_t bits = 8;
    std::uint16_t spp = 1;
    std::uint16_t photometric = PHOTOMETRIC_MINISBLACK;
    std::uint16_t planar = PLANARCONFIG_CONTIG;
    std::uint16_t compression = COMPRESSION_NONE;
    // One of these two must be set. With both at 0 the block height in write_test_tiff would be 0
    // and its loop over the rows would not advance. If both are set, the tile size wins.
    std::uint32_t rows_per_strip = 0;  // strips of this many rows ...
    std::uint32_t tile = 0;            // ... or square tiles of this size
    // The open mode is passed to libtiff as it is: in these tests b asks for big-endian byte order
    // and 8 for BigTIFF, so w8b is both.
    const char* mode = "w";
    // Sets tags that only some layouts need. It runs once the basic tags are in place and before
    // the first sample is written.
    std::function<void(TIFF*)> more_tags = nullptr;
};

// Writes a TIFF with libtiff, taking the samples of each strip or tile from `sample(x, y, s)`.
std::string write_test_tiff(
    const TiffLayout& t,
    const std::function<unsigned(std::uint32_t, std::uint32_t, std::uint16_t)>& sample) {
    test::TempDir dir;
    const std::string path = dir.file("t.tif");
    // The handle is used without a check, so a mode that libtiff refuses would crash the test here
    // and not fail it with a message.
    TIFF* tif = TIFFOpen(path.c_str(), t.mode);
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, t.width);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, t.height);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, t.bits);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, t.spp);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, t.photometric);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, t.planar);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, t.compression);
    // This has to follow the basic tags, because libtiff interprets later ones by them: the colour
    // map's length comes from the bits per sample, the count of extra samples is checked against
    // the samples per pixel, and the JPEG settings exist only once JPEG compression is chosen.
    if (t.more_tags) {
        t.more_tags(tif);
    }
    // With separate planes, each block holds one sample per pixel and the whole grid of blocks is
    // repeated per plane. RGBA thus makes 4 planes of 1 sample, where contiguous storage makes 1
    // plane of 4.
    const bool separate = t.planar == PLANARCONFIG_SEPARATE;
    const std::uint16_t planes = separate ? t.spp : 1;
    const std::uint16_t per_pixel = separate ? 1 : t.spp;
    // Strips and tiles share the loops below: a strip is treated as a block as wide as the image,
    // so the loop over x0 runs once for it.
    std::uint32_t bw = t.width;
    std::uint32_t bh = t.rows_per_strip;
    if (t.tile != 0) {
        // TIFF wants tile sides that are multiples of 16, which is why the tests use 16, 32 and 64
        // even for an image of 5 x 2.
        TIFFSetField(tif, TIFFTAG_TILEWIDTH, t.tile);
        TIFFSetField(tif, TIFFTAG_TILELENGTH, t.tile);
        bw = bh = t.tile;
    } else {
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, t.rows_per_strip);
    }
    // Block rows are rounded up to whole bytes: 10 pixels of 1 bit take 2 bytes, and a 16-wide
    // tile of 8-bit RGB takes 48.
    const std::size_t row_bytes = (std::size_t{bw} * per_pixel * t.bits + 7) / 8;
    for (std::uint16_t plane = 0; plane < planes; ++plane) {
        for (std::uint32_t y0 = 0; y0 < t.height; y0 += bh) {
            for (std::uint32_t x0 = 0; x0 < t.width; x0 += bw) {
                // A tile is stored at its full height even where it hangs over the lower edge, but
                // the last strip holds just the rows that are left: 23 rows in strips of 7 give 7,
                // 7, 7 and 2.
                const std::uint32_t rows = t.tile != 0 ? bh : std::min(bh, t.height - y0);
                // The block must start as zeros, because samples of less than a byte are ORed into
                // it further down.
                std::vector<std::uint8_t> block(row_bytes * rows, 0);
                for (std::uint32_t r = 0; r < rows; ++r) {
                    for (std::uint32_t c = 0; c < bw; ++c) {
                        const std::uint32_t x = x0 + c;
                        const std::uint32_t y = y0 + r;
                        for (std::uint16_t s = 0; s < per_pixel; ++s) {
                            // Beyond the image's edge the tile is padded with 0 and the callback
                            // is not asked, so callbacks may index their data by x and y
                            // unchecked. In a 37-wide image with tiles of 16, the third tile
                            // covers columns 32 to 47, and 37 to 47 are padding.
                            const unsigned v = (x < t.width && y < t.height)
                                                   ? sample(x, y, separate ? plane : s)
                                                   : 0;
                            const std::size_t index = std::size_t{c} * per_pixel + s;
                            std::uint8_t* row = block.data() + r * row_bytes;
                            if (t.bits == 16) {
                                const auto v16 = static_cast<std::uint16_t>(v);
                                std::memcpy(row + 2 * index, &v16, 2);  // libtiff swaps if needed
                            } else if (t.bits == 8) {
                                row[index] = static_cast<std::uint8_t>(v);
                            } else {
                                // Sub-byte samples go in from the high bit down. With 4 bits,
                                // sample 0 is shifted left by 4 and sample 1 by 0 within the first
                                // byte; with 1 bit, sample 9 lands in the second byte, shifted by
                                // 6. The value must fit its bits, or it would spill into its
                                // neighbour.
                                const std::size_t bit = index * t.bits;
                                row[bit / 8] = static_cast<std::uint8_t>(
                                    row[bit / 8] | (v << (8 - t.bits - bit % 8)));
                            }
                        }
                    }
                }
                const auto size = static_cast<tmsize_t>(block.size());
                // libtiff works out the block's number from its position and plane; with separate
                // planes the numbering runs on from one plane to the next. The size passed is that
                // of the uncompressed data, and compression happens inside the call.
                if (t.tile != 0) {
                    TIFFWriteEncodedTile(tif, TIFFComputeTile(tif, x0, y0, 0, plane), block.data(),
                                         size);
                } else {
                    TIFFWriteEncodedStrip(tif, TIFFComputeStrip(tif, y0, plane), block.data(),
                                          size);
                }
            }
        }
    }
    // Closing writes out the directory and any pending data, so the file can't be read back before
    // this.
    TIFFClose(tif);
    return test::read_file(path);
}

// The counterpart of image_of: it fetches one sample at the same offsets and in the machine's byte
// order. The coordinates are not checked, so they must lie inside the image.
unsigned sample_of(const Image& im, std::uint32_t x, std::uint32_t y, std::uint16_t s) {
    const std::size_t i =
        (std::size_t{y} * im.width() + x) * static_cast<std::size_t>(im.format().channels()) + s;
    if (im.format().bits == 16) {
        std::uint16_t v;
        std::memcpy(&v, im.data() + 2 * i, 2);
        return v;
    }
    return im.data()[i];
}

TEST(TiffLayouts, StorageVariantsOpenExactly) {
    struct Case {
        const char* name;
        PixelFormat format;
        TiffLayout layout;
    };
    // Chosen by the colour channels without alpha, so LA counts as grey and RGBA as RGB; alpha is
    // declared separately, as an extra sample.
    const auto photometric = [](PixelFormat f) {
        return f.colour_channels() == 1 ? std::uint16_t{PHOTOMETRIC_MINISBLACK}
                                        : std::uint16_t{PHOTOMETRIC_RGB};
    };
    // Declaring the alpha unassociated means that the colours are not multiplied by it. With
    // associated alpha the reader would divide it out, and random samples would not come back
    // exactly.
    const auto alpha_tag = [](TIFF* tif) {
        const std::uint16_t extra[1] = {EXTRASAMPLE_UNASSALPHA};
        TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, extra);
    };
    std::vector<Case> cases;
    const auto add = [&](const char* name, PixelFormat f, TiffLayout layout) {
        // The size fits none of the tiles and almost none of the strips evenly, so the partial
        // blocks at the edges are covered: with tiles of 16, 37 leaves 5 columns and 23 leaves 7
        // rows. The size, depth, samples and photometric set here override whatever the caller's
        // layout held.
        layout.width = 37;
        layout.height = 23;
        layout.bits = static_cast<std::uint16_t>(f.bits);
        layout.spp = static_cast<std::uint16_t>(f.channels());
        layout.photometric = photometric(f);
        if (f.has_alpha()) {
            layout.more_tags = alpha_tag;
        }
        cases.push_back(Case{name, f, layout});
    };
    add("RGB in 16 x 16 tiles", {ColorType::RGB, 8}, TiffLayout{.tile = 16});
    add("RGBA;16 in separate planes", {ColorType::RGBA, 16},
        TiffLayout{.planar = PLANARCONFIG_SEPARATE, .rows_per_strip = 7});
    add("LA in separate tiled planes", {ColorType::LA, 8},
        TiffLayout{.planar = PLANARCONFIG_SEPARATE, .tile = 16});
    add("L with LZW in strips of 5 rows", {ColorType::L, 8},
        TiffLayout{.compression = COMPRESSION_LZW, .rows_per_strip = 5});
    add("RGB;16 with Deflate", {ColorType::RGB, 16},
        TiffLayout{.compression = COMPRESSION_ADOBE_DEFLATE, .rows_per_strip = 4});
    // In the big-endian files libtiff swaps the 16-bit samples as it writes on a little-endian
    // machine, so equality with the original image shows that the reader swaps them back.
    add("L;16 big-endian", {ColorType::L, 16}, TiffLayout{.rows_per_strip = 6, .mode = "wb"});
    add("RGB BigTIFF", {ColorType::RGB, 8}, TiffLayout{.rows_per_strip = 8, .mode = "w8"});
    add("LA;16 big-endian BigTIFF in tiles", {ColorType::LA, 16},
        TiffLayout{.tile = 32, .mode = "w8b"});
    add("RGBA big-endian with PackBits", {ColorType::RGBA, 8},
        TiffLayout{.compression = COMPRESSION_PACKBITS, .rows_per_strip = 23, .mode = "wb"});
    std::uint32_t seed = 40;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Storage is lossless in each case listed, hence the exact comparison. A new seed per case
        // means that a picture left over from the case before could not pass.
        const Image want = test::random_image(37, 23, c.format, seed++);
        const std::string bytes =
            write_test_tiff(c.layout, [&](std::uint32_t x, std::uint32_t y, std::uint16_t s) {
                return sample_of(want, x, y, s);
            });
        expect_image(decode_bytes(bytes).image, want);
    }
}

TEST(TiffLayouts, BilevelAndSubByteGreyOpenAsEightBitGrey) {
    // 1-bit white-is-zero: 0 is white, 1 is black.
    const std::string bilevel = write_test_tiff(
        TiffLayout{.width = 10,
                   .height = 3,
                   .bits = 1,
                   .photometric = PHOTOMETRIC_MINISWHITE,
                   .rows_per_strip = 2},
        [](std::uint32_t x, std::uint32_t y, std::uint16_t) { return (x + y) % 2; });
    // The stored bit (x + y) % 2 makes a chequerboard, and the expected grey is its inverse: a
    // stored 0 opens as 255 and a 1 as 0. Ten pixels leave 6 padding bits in the second byte of a
    // row, and the third row sits in a short strip.
    Samples want;
    for (std::uint32_t y = 0; y < 3; ++y) {
        for (std::uint32_t x = 0; x < 10; ++x) {
            want.push_back({(x + y) % 2 ? 0u : 255u});
        }
    }
    expect_image(decode_bytes(bilevel).image, image_of(10, 3, PixelFormat{ColorType::L, 8}, want));

    // The ten pixels hold 0 to 9, which open as multiples of 17, up to 153. The image fills just a
    // corner of its one 16 x 16 tile, so the reader has to drop the rest.
    const std::string nibbles = write_test_tiff(
        TiffLayout{.width = 5, .height = 2, .bits = 4, .tile = 16},
        [](std::uint32_t x, std::uint32_t y, std::uint16_t) { return (x + 5 * y) % 16; });
    expect_image(decode_bytes(nibbles).image,
                 image_of(5, 2, PixelFormat{ColorType::L, 8},
                          {{0}, {17}, {34}, {51}, {68}, {85}, {102}, {119}, {136}, {153}}));
}

TEST(TiffLayouts, WhiteIsZeroSixteenBitIsInverted) {
    const std::string bytes = write_test_tiff(
        TiffLayout{.width = 2,
                   .height = 1,
                   .bits = 16,
                   .photometric = PHOTOMETRIC_MINISWHITE,
                   .rows_per_strip = 1},
        [](std::uint32_t x, std::uint32_t, std::uint16_t) { return x == 0 ? 0u : 1000u; });
    // Inversion is by 65535 - v over the full 16 bits: 0 becomes 65535 and 1000 becomes 64535.
    expect_image(decode_bytes(bytes).image,
                 image_of(2, 1, PixelFormat{ColorType::L, 16}, {{65535}, {64535}}));
}

TEST(TiffLayouts, PaletteOpensAsRgb) {
    for (std::uint16_t bits : {std::uint16_t{4}, std::uint16_t{8}}) {
        SCOPED_TRACE(bits);
        // The colour map needs one entry per possible index, 16 or 256, even though the picture
        // uses indices 0 to 11; libtiff reads that many from each of the three arrays.
        const std::size_t entries = std::size_t{1} << bits;
        std::vector<std::uint16_t> r(entries), g(entries), b(entries);
        for (std::size_t i = 0; i < entries; ++i) {
            // Colour map entries have 16 bits. Multiplying by 257 repeats the byte in both halves,
            // 10 becoming 0x0A0A, so the 8-bit colour is exactly 10 whether the high byte is taken
            // or the value is divided by 257.
            r[i] = static_cast<std::uint16_t>(i * 257);
            g[i] = static_cast<std::uint16_t>((255 - i) * 257);
            b[i] = static_cast<std::uint16_t>(((i * 3) % 256) * 257);
        }
        const std::string bytes = write_test_tiff(
            TiffLayout{.width = 6,
                       .height = 2,
                       .bits = bits,
                       .photometric = PHOTOMETRIC_PALETTE,
                       .rows_per_strip = 2,
                       .more_tags =
                           [&](TIFF* t) {
                               TIFFSetField(t, TIFFTAG_COLORMAP, r.data(), g.data(), b.data());
                           }},
            [](std::uint32_t x, std::uint32_t y, std::uint16_t) { return x + 6 * y; });
        Samples want;
        // Pixel i holds index i, so the expected colours are the map's formulas before scaling:
        // pixel 3 is 3, 252, 9.
        for (unsigned i = 0; i < 12; ++i) {
            want.push_back({i, 255 - i, (i * 3) % 256});
        }
        expect_image(decode_bytes(bytes).image,
                     image_of(6, 2, PixelFormat{ColorType::RGB, 8}, want));
    }
}

TEST(TiffLayouts, AssociatedAlphaIsDividedOut) {
    // Premultiplied samples: colour 64 at alpha 128 is colour 128.
    const Samples stored = {{64, 32, 0, 128}, {51, 51, 51, 51}, {10, 20, 30, 255}, {0, 0, 0, 0}};
    const std::string bytes = write_test_tiff(
        TiffLayout{.width = 4,
                   .height = 1,
                   .spp = 4,
                   .photometric = PHOTOMETRIC_RGB,
                   .rows_per_strip = 1,
                   .more_tags =
                       [](TIFF* t) {
                           const std::uint16_t extra[1] = {EXTRASAMPLE_ASSOCALPHA};
                           TIFFSetField(t, TIFFTAG_EXTRASAMPLES, 1, extra);
                       }},
        [&](std::uint32_t x, std::uint32_t, std::uint16_t s) { return stored[x][s]; });
    // Each colour is c * 255 / alpha, rounded: 64 * 255 / 128 is 127.5 and gives 128, 32 gives
    // 63.75 and so 64, and 51 at alpha 51 is full 255. Alpha 255 changes nothing, and alpha 0,
    // where the division has no meaning, stays all zero.
    expect_image(
        decode_bytes(bytes).image,
        image_of(4, 1, PixelFormat{ColorType::RGBA, 8},
                 {{128, 64, 0, 128}, {255, 255, 255, 51}, {10, 20, 30, 255}, {0, 0, 0, 0}}));
}

TEST(TiffLayouts, ExtraSamplesBeyondAlphaAreDropped) {
    for (std::uint16_t planar :
         {std::uint16_t{PLANARCONFIG_CONTIG}, std::uint16_t{PLANARCONFIG_SEPARATE}}) {
        SCOPED_TRACE(planar);
        const std::string bytes = write_test_tiff(
            TiffLayout{.width = 3,
                       .height = 2,
                       .spp = 5,
                       .photometric = PHOTOMETRIC_RGB,
                       .planar = planar,
                       .rows_per_strip = 2,
                       .more_tags =
                           [](TIFF* t) {
                               // The order of this list is the order of the samples after the
                               // three colours: the fourth is alpha, the fifth has no stated
                               // meaning.
                               const std::uint16_t extra[2] = {EXTRASAMPLE_UNASSALPHA,
                                                               EXTRASAMPLE_UNSPECIFIED};
                               TIFFSetField(t, TIFFTAG_EXTRASAMPLES, 2, extra);
                           }},
            [](std::uint32_t x, std::uint32_t y, std::uint16_t s) { return 40 * s + x + 3 * y; });
        // Samples are 40 apart, so a mix-up of channels shows at once. The fifth, 160 to 165, must
        // not turn up anywhere; in the planar file it is a whole plane that the reader has to pass
        // over.
        Samples want;
        for (unsigned y = 0; y < 2; ++y) {
            for (unsigned x = 0; x < 3; ++x) {
                want.push_back({x + 3 * y, 40 + x + 3 * y, 80 + x + 3 * y, 120 + x + 3 * y});
            }
        }
        expect_image(decode_bytes(bytes).image,
                     image_of(3, 2, PixelFormat{ColorType::RGBA, 8}, want));
    }
}

TEST(TiffLayouts, CmykOpensAsCmykWithItsInks) {
    // Contiguous 8-bit, separate 16-bit planes, and an extra sample that CMYK cannot keep.
    const Samples inks = {{0, 0, 0, 0}, {255, 0, 0, 0}, {0, 255, 255, 0}, {0, 0, 0, 255}};
    struct Case {
        std::uint16_t bits;
        std::uint16_t planar;
        std::uint16_t spp;
    };
    for (const Case c : {Case{8, PLANARCONFIG_CONTIG, 4}, Case{16, PLANARCONFIG_SEPARATE, 4},
                         Case{8, PLANARCONFIG_CONTIG, 5}}) {
        SCOPED_TRACE(std::to_string(c.bits) + " bits, " + std::to_string(c.spp) + " samples");
        // Full ink is 255 or 65535, and 255 * 257 is exactly 65535, so one table of inks serves
        // both depths.
        const unsigned scale = c.bits == 16 ? 257 : 1;
        const std::string bytes = write_test_tiff(
            TiffLayout{.width = 4,
                       .height = 1,
                       .bits = c.bits,
                       .spp = c.spp,
                       .photometric = PHOTOMETRIC_SEPARATED,
                       .planar = c.planar,
                       .rows_per_strip = 1,
                       .more_tags =
                           [&](TIFF* t) {
                               TIFFSetField(t, TIFFTAG_INKSET, INKSET_CMYK);
                               // CMYK already uses four samples, so the fifth has to be declared
                               // as an extra one. It is called alpha here, and must be dropped
                               // since the CMYK format has no place for it.
                               if (c.spp == 5) {
                                   const std::uint16_t extra[1] = {EXTRASAMPLE_UNASSALPHA};
                                   TIFFSetField(t, TIFFTAG_EXTRASAMPLES, 1, extra);
                               }
                           }},
            [&](std::uint32_t x, std::uint32_t, std::uint16_t s) {
                // The extra sample is 77, a value that none of the inks has, so it would stand out
                // if it slipped into the result.
                return s < 4 ? inks[x][s] * scale : 77u;
            });
        Samples want = inks;
        for (auto& px : want) {
            for (auto& v : px) {
                v *= scale;
            }
        }
        expect_image(decode_bytes(bytes).image,
                     image_of(4, 1, PixelFormat{ColorType::CMYK, c.bits}, want));
    }
}

// LittleCMS's own conversion of one Lab colour into sRGB of 8 or 16 bits.
std::vector<unsigned> srgb_of_lab(double l, double a, double b, int bits) {
    // A null white point selects D50. The two profiles and the transform belong to this function,
    // which releases them before it returns.
    cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    cmsHTRANSFORM t = cmsCreateTransform(
        lab, TYPE_Lab_DBL, srgb, bits == 16 ? TYPE_RGB_16 : TYPE_RGB_8, INTENT_PERCEPTUAL, 0);
    const cmsCIELab in{l, a, b};
    std::uint16_t out[3] = {};
    std::uint8_t out8[3] = {};
    // The transform writes 8-bit or 16-bit samples according to the output type chosen above, so
    // it must be given the buffer of that width. The last argument is the number of pixels.
    cmsDoTransform(t, &in, bits == 16 ? static_cast<void*>(out) : static_cast<void*>(out8), 1);
    // The 8-bit result is only widened to the common type and not rescaled: it stays within 0 to
    // 255, as the caller compares it with 8-bit samples.
    if (bits == 8) {
        for (int c = 0; c < 3; ++c) {
            out[c] = out8[c];
        }
    }
    cmsDeleteTransform(t);
    cmsCloseProfile(lab);
    cmsCloseProfile(srgb);
    return {out[0], out[1], out[2]};
}

TEST(TiffLayouts, CieLabOpensAsSrgbByLittleCms) {
    // L*, a*, b* as CIELab stores them: L 0 ... 100 over the sample range, a and b signed
    // (8 bits: units; 16 bits: 1/256 units).
    struct Lab {
        double l, a, b;
    };
    const std::vector<Lab> colours = {{50, 20, -30}, {90, -10, 60}, {25, 40, 10}, {100, 0, 0}};
    for (const std::uint16_t bits : {8, 16}) {
        SCOPED_TRACE(std::to_string(bits) + " bits");
        const std::string bytes = write_test_tiff(
            TiffLayout{.width = 4,
                       .height = 1,
                       .bits = bits,
                       .spp = 3,
                       .photometric = PHOTOMETRIC_CIELAB,
                       .rows_per_strip = 1},
            [&](std::uint32_t x, std::uint32_t, std::uint16_t s) {
                const Lab& c = colours[x];
                // L is scaled to the full unsigned range and rounded: 50 becomes 128 in 8 bits,
                // from 127.5, and 32768 in 16 bits.
                if (s == 0) {
                    return static_cast<unsigned>(
                        std::lround(c.l / 100.0 * (bits == 16 ? 65535 : 255)));
                }
                const double v = s == 1 ? c.a : c.b;
                // Negative a and b are stored in two's complement, and the mask cuts them to the
                // sample's width: -30 becomes 226 in 8 bits, and in 16 bits -30 * 256 = -7680
                // becomes 0xE200.
                const long stored = std::lround(bits == 16 ? v * 256 : v);
                return static_cast<unsigned>(stored) & (bits == 16 ? 0xFFFFu : 0xFFu);
            });
        const DecodedImage d = decode_bytes(bytes);
        ASSERT_EQ(d.image.format(), (PixelFormat{ColorType::RGB, bits}));
        // The samples are no longer Lab, so the profile that comes with them has to describe RGB,
        // or later colour conversion would misread them.
        EXPECT_EQ(profile_colour_space(d.icc_profile), ColourSpace::rgb);
        for (std::uint32_t x = 0; x < 4; ++x) {
            // The stored L is rounded to the sample range; compare with that value.
            const double max = bits == 16 ? 65535 : 255;
            // In 8 bits an L of 50 is stored as 128, which stands for about 50.2. Converting 50
            // itself would add the rounding of the file to the error being measured.
            const double l = std::lround(colours[x].l / 100.0 * max) * 100.0 / max;
            const std::vector<unsigned> want = srgb_of_lab(l, colours[x].a, colours[x].b, bits);
            for (std::uint16_t s = 0; s < 3; ++s) {
                // Within a level of 8 bits (the stored a and b are rounded too).
                EXPECT_NEAR(sample_of(d.image, x, 0, s), want[s], bits == 16 ? 257 : 1)
                    << "x " << x << " sample " << s;
            }
        }
    }
}

// A 3 x 2 image whose pixels are numbered 1 ... 6 row by row, in grey.
Samples numbered_pixels() {
    return {{1}, {2}, {3}, {4}, {5}, {6}};
}

// The upright pixels of the numbered 3 x 2 image under each orientation, with its size.
struct Upright {
    // The size is that of the upright picture: orientations 5 to 8 exchange the sides, so the 3 x
    // 2 image becomes 2 x 3.
    int orientation;
    std::size_t width, height;
    Samples pixels;
};
// For orientation 6 the stored rows 1 2 3 and 4 5 6 get a quarter turn clockwise, giving 4 1, 5 2
// and 6 3. The table is built on the first call and lives to the end of the program, so the
// reference stays valid.
const std::vector<Upright>& upright_cases() {
    static const std::vector<Upright> cases = {
        {1, 3, 2, {{1}, {2}, {3}, {4}, {5}, {6}}}, {2, 3, 2, {{3}, {2}, {1}, {6}, {5}, {4}}},
        {3, 3, 2, {{6}, {5}, {4}, {3}, {2}, {1}}}, {4, 3, 2, {{4}, {5}, {6}, {1}, {2}, {3}}},
        {5, 2, 3, {{1}, {4}, {2}, {5}, {3}, {6}}}, {6, 2, 3, {{4}, {1}, {5}, {2}, {6}, {3}}},
        {7, 2, 3, {{6}, {3}, {5}, {2}, {4}, {1}}}, {8, 2, 3, {{3}, {6}, {2}, {5}, {1}, {4}}},
    };
    return cases;
}

TEST(TiffLayouts, OrientationTurnsThePictureUpright) {
    const Samples stored = numbered_pixels();
    for (const Upright& c : upright_cases()) {
        SCOPED_TRACE("orientation " + std::to_string(c.orientation));
        const std::string bytes = write_test_tiff(
            TiffLayout{.width = 3,
                       .height = 2,
                       .rows_per_strip = 2,
                       .more_tags =
                           [&](TIFF* t) {
                               TIFFSetField(t, TIFFTAG_ORIENTATION,
                                            static_cast<std::uint16_t>(c.orientation));
                           }},
            [&](std::uint32_t x, std::uint32_t y, std::uint16_t) { return stored[y * 3 + x][0]; });
        test::TempDir dir;
        const std::string path = dir.file("o.tif");
        test::write_file(path, bytes);
        // The probe has to report the upright size, agreeing with what read_image returns: 2 x 3
        // for orientations 5 to 8.
        const ImageSize size = probe_image_size(path);
        EXPECT_EQ(size.width, c.width);
        EXPECT_EQ(size.height, c.height);
        expect_image(read_image(path).image,
                     image_of(c.width, c.height, PixelFormat{ColorType::L, 8}, c.pixels));
    }
}

TEST(TiffLayouts, OrientationOfLayoutsDecodedByLibtiffIsAppliedOnce) {
    // Uncompressed YCbCr is decoded through libtiff's RGBA interface. Grey values (Cb = Cr =
    // 128) of 40 times the pixel's number, one row per strip.
    for (const Upright& c : upright_cases()) {
        SCOPED_TRACE("orientation " + std::to_string(c.orientation));
        const std::string bytes = write_test_tiff(
            TiffLayout{.width = 3,
                       .height = 2,
                       .spp = 3,
                       .photometric = PHOTOMETRIC_YCBCR,
                       .rows_per_strip = 1,
                       .more_tags =
                           [&](TIFF* t) {
                               // Without subsampling each pixel has its own Y, Cb and Cr, which is
                               // the layout write_test_tiff produces. TIFF's default is 2 x 2,
                               // where the samples are grouped differently.
                               TIFFSetField(t, TIFFTAG_YCBCRSUBSAMPLING, 1, 1);
                               TIFFSetField(t, TIFFTAG_ORIENTATION,
                                            static_cast<std::uint16_t>(c.orientation));
                           }},
            [&](std::uint32_t x, std::uint32_t y, std::uint16_t s) {
                // Y runs from 40 to 240 in steps of 40, far enough apart that a pixel in the wrong
                // place can't pass the tolerance of 2 below.
                return s == 0 ? 40 * (y * 3 + x + 1) : 128u;
            });
        test::TempDir dir;
        const std::string path = dir.file("o.tif");
        test::write_file(path, bytes);
        // A second turn would show: orientation 3 applied twice gives back the stored order, so
        // the first pixel would be near 40 and not 240, and orientation 5 applied twice would also
        // restore the size 3 x 2.
        const Image got = read_image(path).image;
        ASSERT_EQ(got.width(), c.width);
        ASSERT_EQ(got.height(), c.height);
        EXPECT_EQ(probe_image_size(path).width, c.width);
        for (std::size_t i = 0; i < c.pixels.size(); ++i) {
            for (std::uint16_t ch = 0; ch < 3; ++ch) {
                EXPECT_NEAR(sample_of(got, i % c.width, i / c.width, ch), 40 * c.pixels[i][0], 2)
                    << "pixel " << i;
            }
        }
    }
}

TEST(TiffLayouts, JpegCompressedYcbcrOpensAsRgb) {
    const std::string bytes = write_test_tiff(
        TiffLayout{.width = 32,
                   .height = 16,
                   .spp = 3,
                   .photometric = PHOTOMETRIC_YCBCR,
                   .compression = COMPRESSION_JPEG,
                   .rows_per_strip = 16,
                   .more_tags =
                       [](TIFF* t) {
                           // Both are settings of libtiff's JPEG codec and not tags in the file.
                           // The RGB colour mode lets the callback supply RGB, which the codec
                           // turns into YCbCr itself; the reader gets no such hint from the file.
                           TIFFSetField(t, TIFFTAG_JPEGQUALITY, 95);
                           TIFFSetField(t, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
                       }},
        [](std::uint32_t x, std::uint32_t, std::uint16_t s) {
            return s == 0 ? 200u : s == 1 ? 100u : 8 * x;
        });
    const Image got = decode_bytes(bytes).image;
    ASSERT_EQ(got.format(), (PixelFormat{ColorType::RGB, 8}));
    // Row 8 is in the middle of the picture. Red and green are flat, but blue climbs by 8 per
    // pixel from 0 to 248, which lossy compression follows less closely, hence its wider
    // tolerance.
    for (std::uint32_t x = 0; x < 32; ++x) {
        EXPECT_NEAR(sample_of(got, x, 8, 0), 200, 8);
        EXPECT_NEAR(sample_of(got, x, 8, 1), 100, 8);
        EXPECT_NEAR(sample_of(got, x, 8, 2), 8 * x, 12);
    }
}

// ---- JPEG ---------------------------------------------------------------------------------

// A CMYK JPEG of four 8 x 8 blocks of flat ink, stored inverted with an Adobe marker as
// Adobe's programs do, or as they are without one.
std::string cmyk_jpeg(const Samples& inks, bool adobe = true, bool ycck = false) {
    test::TempDir dir;
    const std::string path = dir.file("cmyk.jpg");
    std::FILE* f = std::fopen(path.c_str(), "wb");
    jpeg_compress_struct c{};
    jpeg_error_mgr err{};
    // The standard handler ends the process on an error, so no return codes are checked below. The
    // error struct must outlive the compressor that points to it.
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    jpeg_stdio_dest(&c, f);
    c.image_width = 32;
    c.image_height = 8;
    c.input_components = 4;
    c.in_color_space = JCS_CMYK;
    // The defaults depend on the input colour space, so that has to be set before this call, and
    // any changes to the defaults made after it.
    jpeg_set_defaults(&c);
    if (ycck) {
        // The input stays CMYK and libjpeg converts it to YCCK while compressing. This call also
        // resets the sampling factors, so they are set to 1 after it.
        jpeg_set_colorspace(&c, JCS_YCCK);
        for (int i = 0; i < c.num_components; ++i) {  // sharp block edges: no subsampling
            c.comp_info[i].h_samp_factor = 1;
            c.comp_info[i].v_samp_factor = 1;
        }
    }
    jpeg_set_quality(&c, 98, TRUE);
    // Choosing a CMYK or YCCK colour space turns the Adobe marker on, so it can be switched off
    // only after those calls, and before compression starts.
    c.write_Adobe_marker = adobe ? TRUE : FALSE;
    jpeg_start_compress(&c, TRUE);
    std::vector<JSAMPLE> row(32 * 4);
    for (std::size_t x = 0; x < 32; ++x) {
        for (std::size_t s = 0; s < 4; ++s) {
            const unsigned ink = inks[x / 8][s];
            // With the marker, full ink 255 is stored as 0 and bare paper as 255. The ink changes
            // at multiples of 8 pixels, on the borders of JPEG's own blocks, so each block is flat
            // and loses little.
            row[x * 4 + s] = static_cast<JSAMPLE>(adobe ? 255 - ink : ink);
        }
    }
    for (int y = 0; y < 8; ++y) {
        JSAMPROW r = row.data();
        jpeg_write_scanlines(&c, &r, 1);
    }
    // Finishing flushes the compressor's last bytes to the stream, but the stream is the caller's
    // to close; the file is complete for reading only after fclose.
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    std::fclose(f);
    return test::read_file(path);
}

// A 32 x 16 grey JPEG (left half black, right half white, top left 8 x 8 block grey 128)
// with an EXIF marker holding `orientation`, in big-endian byte order.
std::string grey_jpeg_with_orientation(int orientation) {
    // In the EXIF data built below, the directory offset 8 counts from the MM of the TIFF header
    // and not from the word Exif. The entry is tag 0x0112, type 3 (a 16-bit number), count 1; in
    // big-endian order the value fills the first two bytes of its four-byte field, and the last
    // zero says that no directory follows.
    test::TempDir dir;
    const std::string path = dir.file("o.jpg");
    std::FILE* f = std::fopen(path.c_str(), "wb");
    jpeg_compress_struct c{};
    jpeg_error_mgr err{};
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    jpeg_stdio_dest(&c, f);
    c.image_width = 32;
    c.image_height = 16;
    c.input_components = 1;
    c.in_color_space = JCS_GRAYSCALE;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 98, TRUE);
    jpeg_start_compress(&c, TRUE);
    // "Exif\0\0", a big-endian TIFF header, one directory with one entry: Orientation.
    const std::string exif = std::string("Exif\0\0MM\0\x2a", 10) + test::be32(8) + test::be16(1) +
                             test::be16(0x0112) + test::be16(3) + test::be32(1) +
                             test::be16(static_cast<std::uint32_t>(orientation)) + test::be16(0) +
                             test::be32(0);
    // libjpeg accepts extra markers only between the start of compression and the first row. APP0
    // + 1 is APP1, the marker that carries EXIF.
    jpeg_write_marker(&c, JPEG_APP0 + 1, reinterpret_cast<const JOCTET*>(exif.data()),
                      static_cast<unsigned>(exif.size()));
    std::vector<JSAMPLE> row(32);
    for (int y = 0; y < 16; ++y) {
        for (std::size_t x = 0; x < 32; ++x) {
            // The order of the tests matters: the grey block lies inside the left half and has to
            // be picked out before the black. The edges fall on multiples of 8, so no JPEG block
            // mixes two greys.
            row[x] = static_cast<JSAMPLE>(x < 8 && y < 8 ? 128 : x < 16 ? 0 : 255);
        }
        JSAMPROW r = row.data();
        jpeg_write_scanlines(&c, &r, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    std::fclose(f);
    return test::read_file(path);
}

TEST(JpegLayouts, CmykOpensAsCmykWithItsInks) {
    const Samples inks = {{0, 0, 0, 0}, {255, 0, 0, 0}, {0, 255, 255, 0}, {0, 0, 0, 255}};
    // Adobe's files store the inks inverted, as CMYK or YCCK; others as they are.
    struct Case {
        bool adobe;
        bool ycck;
    };
    // YCCK without the marker is not a case, because a decoder learns from the marker that four
    // components are YCCK; without it they are taken as CMYK.
    for (const Case c : {Case{true, false}, Case{true, true}, Case{false, false}}) {
        SCOPED_TRACE(std::string(c.adobe ? "Adobe marker" : "no Adobe marker") +
                     (c.ycck ? ", YCCK" : ""));
        const DecodedImage d = decode_bytes(cmyk_jpeg(inks, c.adobe, c.ycck));
        ASSERT_EQ(d.image.format(), (PixelFormat{ColorType::CMYK, 8}));
        for (std::uint32_t x = 0; x < 32; ++x) {
            for (std::uint16_t s = 0; s < 4; ++s) {
                // Row 4 runs through the middle of the blocks. The tolerance of 6 allows for lossy
                // compression, while an inverted reading would be off by 255.
                EXPECT_NEAR(sample_of(d.image, x, 4, s), inks[x / 8][s], 6)
                    << "x " << x << " sample " << s;
            }
        }
    }
}

TEST(JpegLayouts, ExifOrientationTurnsThePictureUpright) {
    // A 32 x 16 picture: its left half black, its right half white, the top left 8 x 8 block
    // mid grey. Upright, each orientation puts the grey block in its own corner.
    for (const Upright& c : upright_cases()) {
        SCOPED_TRACE("orientation " + std::to_string(c.orientation));
        const std::string bytes = grey_jpeg_with_orientation(c.orientation);
        test::TempDir dir;
        const std::string path = dir.file("o.jpg");
        test::write_file(path, bytes);
        const Image got = read_image(path).image;
        // The table is for a 3 x 2 image, but its corners behave like those of this 32 x 16 one; a
        // table width of 2 marks the orientations that exchange the sides.
        const bool turned = c.width == 2;
        ASSERT_EQ(got.width(), turned ? 16u : 32u);
        ASSERT_EQ(got.height(), turned ? 32u : 16u);
        // Where the stored pixel 1 (top left) lands, by the numbered table: the corner.
        std::size_t at = 0;
        // The search ends because each table lists each number from 1 to 6 once.
        while (c.pixels[at][0] != 1) {
            ++at;
        }
        // Pixel 1 is always in a corner, so column 0 means left and any other means right; 4
        // pixels in from the edge is the middle of the 8 x 8 block. For orientation 6 it is at
        // index 1 of a 2-wide table: right column, top row, so the point is 12, 4.
        const std::size_t cx = at % c.width == 0 ? 4 : got.width() - 4;
        const std::size_t cy = at / c.width == 0 ? 4 : got.height() - 4;
        EXPECT_NEAR(sample_of(got, cx, cy, 0), 128, 8);
        // Where the stored pixel 3 (top right, white) lands.
        std::size_t w = 0;
        while (c.pixels[w][0] != 3) {
            ++w;
        }
        // One corner fits both a turn and a mirrored version of it; this second corner tells them
        // apart. For orientation 6 pixel 3 is at index 5, so right and bottom: the point is 12,
        // 28.
        const std::size_t wx = w % c.width == 0 ? 4 : got.width() - 4;
        const std::size_t wy = w / c.width == 0 ? 4 : got.height() - 4;
        EXPECT_NEAR(sample_of(got, wx, wy, 0), 255, 8);
        const ImageSize size = probe_image_size(path);
        EXPECT_EQ(size.width, got.width());
        EXPECT_EQ(size.height, got.height());
    }
}

// ---- Row by row --------------------------------------------------------------------------

// A consumer of streamed rows gets them a few at a time: never the whole image at once, not
// even from an interlaced PNG, whose passes are held at the file's own depth.
TEST(StreamedRows, ComeInBandsOfAFewRows) {
    test::TempDir dir;
    // The image takes 1300 * 3 * 1100 = 4,290,000 bytes, slightly more than 4 MiB, so our own TIFF
    // writer has to split it into more than one strip.
    const Image rgb = test::random_image(1300, 1100, PixelFormat{ColorType::RGB, 8}, 7);
    struct Case {
        std::string name;
        std::string bytes;
        // The exact number of rows expected in the largest single delivery, not an upper limit.
        std::size_t tallest_band;
    };
    std::vector<Case> cases;
    for (const char* ext : {".jpg", ".png", ".tif"}) {
        const std::string path = dir.file(std::string("ours") + ext);
        write_image(path, rgb, WriteOptions{});
        // Our TIFF writer's strips hold about 4 MiB: 1075 rows of this width.
        cases.push_back(Case{path, test::read_file(path), std::string(ext) == ".tif" ? 1075u : 1u});
    }
    const auto sample = [&](std::uint32_t x, std::uint32_t y, std::uint16_t s) {
        return sample_of(rgb, x, y, s);
    };
    // The file has just one strip, so a reader that unpacked strip by strip would deliver 1100
    // rows at once; the expected 1 demands decoding row by row within the strip.
    cases.push_back(Case{"one LZW strip of 4.3 MB",
                         write_test_tiff(TiffLayout{.width = 1300,
                                                    .height = 1100,
                                                    .spp = 3,
                                                    .photometric = PHOTOMETRIC_RGB,
                                                    .compression = COMPRESSION_LZW,
                                                    .rows_per_strip = 1100},
                                         sample),
                         1});
    cases.push_back(Case{"separate planes in strips of 9 rows",
                         write_test_tiff(TiffLayout{.width = 1300,
                                                    .height = 1100,
                                                    .spp = 3,
                                                    .photometric = PHOTOMETRIC_RGB,
                                                    .planar = PLANARCONFIG_SEPARATE,
                                                    .rows_per_strip = 9},
                                         sample),
                         1});
    // Each plane read through a handle of its own: never held whole.
    cases.push_back(Case{"separate planes of one deflate strip each",
                         write_test_tiff(TiffLayout{.width = 1300,
                                                    .height = 1100,
                                                    .spp = 3,
                                                    .photometric = PHOTOMETRIC_RGB,
                                                    .planar = PLANARCONFIG_SEPARATE,
                                                    .compression = COMPRESSION_ADOBE_DEFLATE,
                                                    .rows_per_strip = 1100},
                                         sample),
                         1});
    // A row of the picture is complete only when the tiles across its whole width are decoded, so
    // the natural band is one row of tiles, 64 rows. As 1100 is 17 * 64 + 12, the last band is
    // shorter.
    cases.push_back(Case{"tiles of 64",
                         write_test_tiff(TiffLayout{.width = 1300,
                                                    .height = 1100,
                                                    .spp = 3,
                                                    .photometric = PHOTOMETRIC_RGB,
                                                    .tile = 64},
                                         sample),
                         64});
    cases.push_back(Case{"interlaced PNG",
                         test::png_file(1300, 1100, 8, 2, 1, test::png_scanlines(rgb, true)), 1});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file("streamed.img");
        test::write_file(path, c.bytes);
        std::size_t tallest = 0;
        const DecodedImage streamed = test::read_streamed(path, &tallest);
        EXPECT_EQ(tallest, c.tallest_band);
        // The comparison is with the file decoded whole and not with the original pixels, because
        // the JPEG among the cases is lossy.
        EXPECT_TRUE(streamed.image == read_image(path).image);
    }
}

// A reader asked to stop stops at its next row, strip or pass, whatever the layout: the sink
// hears no row after the one during which the request came.
TEST(StreamedRows, StopAtTheNextRowOnceAsked) {
    class Stopping final : public RowSink {
      public:
        bool begin(const DecodedHeader& h) override {
            row_bytes = h.width * h.format.bytes_per_pixel();
            return true;
        }
        void put_rows(std::size_t, std::size_t count, const std::uint8_t*) override {
            ++puts;
            rows += count;
            // The request comes from inside the first delivery, the earliest point at which rows
            // have been seen. The reader can notice it because cancel_token hands out a reference
            // to this same token.
            token.cancel();
        }
        const CancelToken& cancel_token() const override { return token; }
        CancelToken token;
        std::size_t row_bytes = 0;
        int puts = 0;
        std::size_t rows = 0;
    };
    test::TempDir dir;
    const Image rgb = test::random_image(64, 48, PixelFormat{ColorType::RGB, 8}, 9);
    std::vector<std::pair<std::string, std::string>> cases;
    for (const char* ext : {".jpg", ".png", ".tif"}) {
        const std::string path = dir.file(std::string("ours") + ext);
        write_image(path, rgb, WriteOptions{});
        cases.emplace_back(ext, test::read_file(path));
    }
    cases.emplace_back("interlaced PNG",
                       test::png_file(64, 48, 8, 2, 1, test::png_scanlines(rgb, true)));
    const auto sample = [&](std::uint32_t x, std::uint32_t y, std::uint16_t s) {
        return sample_of(rgb, x, y, s);
    };
    cases.emplace_back(
        "tiles of 16",
        write_test_tiff(
            TiffLayout{
                .width = 64, .height = 48, .spp = 3, .photometric = PHOTOMETRIC_RGB, .tile = 16},
            sample));
    cases.emplace_back("separate planes",
                       write_test_tiff(TiffLayout{.width = 64,
                                                  .height = 48,
                                                  .spp = 3,
                                                  .photometric = PHOTOMETRIC_RGB,
                                                  .planar = PLANARCONFIG_SEPARATE,
                                                  .rows_per_strip = 4},
                                       sample));
    // A new sink is made for each layout, since a token that has been cancelled would stop the
    // next file before its first row.
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        const std::string path = dir.file("stopped.img");
        test::write_file(path, bytes);
        Stopping sink;
        // Stopping is reported by the Cancelled exception, so a caller can't take a partly
        // delivered picture for a finished one.
        EXPECT_THROW(read_image_rows(path, sink), Cancelled);
        EXPECT_EQ(sink.puts, 1);
        // One delivery may hold several rows, a row of 16 x 16 tiles for instance, so the check is
        // that the picture was cut short and not that a single row came.
        EXPECT_LT(sink.rows, 48u);
    }
}

}  // namespace
}  // namespace trelmo
