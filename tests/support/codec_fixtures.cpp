// Hand-made PNG and TIFF files for the codec tests.
#include "support/codec_fixtures.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
// jpeglib.h needs size_t and FILE declared before it.
#include <jpeglib.h>

#include <gtest/gtest.h>
#include <png.h>
#include <tiffio.h>

#include <algorithm>
#include <functional>

namespace trelmo::test {

namespace {

// Table-driven CRC-32 with the reflected polynomial, as PNG chunks need it: the register starts
// with all bits set and is inverted at the end, so empty input gives 0 and "123456789" gives
// 0xCBF43926. The table is built once, on the first call.
std::uint32_t crc32(const std::string& bytes) {
    static const std::array<std::uint32_t, 256> table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t c = n;
            for (int k = 0; k < 8; ++k) {
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            }
            t[n] = c;
        }
        return t;
    }();
    std::uint32_t c = 0xFFFFFFFFu;
    for (unsigned char b : bytes) {
        c = table[(c ^ b) & 0xFF] ^ (c >> 8);
    }
    return c ^ 0xFFFFFFFFu;
}

// The checksum that closes a zlib stream. Here a is 1 plus the sum of the bytes and b the sum of
// the successive values of a, so b must be updated after a. The bytes are read as unsigned char,
// since a negative char would spoil the sums. Empty input gives 1; the single byte 97 gives a = b
// = 98, hence 0x00620062.
std::uint32_t adler32(const std::string& bytes) {
    std::uint32_t a = 1;
    std::uint32_t b = 0;
    for (unsigned char c : bytes) {
        a = (a + c) % 65521;
        b = (b + a) % 65521;
    }
    return (b << 16) | a;
}

// The braces build the string from a list of two chars, so zero bytes are kept. Bits above the low
// 16 are dropped.
std::string le16(std::uint32_t v) {
    return std::string{static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF)};
}

std::string le32(std::uint32_t v) {
    return le16(v & 0xFFFF) + le16(v >> 16);
}

// Deflate "stored" blocks: the data as it is, in pieces of at most 65535 bytes.
std::string zlib_stored(const std::string& raw) {
    // The two header bytes name deflate with a 32 KiB window; read as one big-endian number,
    // 0x7801 = 31 * 991, they meet zlib's rule of divisibility by 31.
    std::string out = "\x78\x01";
    std::size_t pos = 0;
    // The body runs at least once, so empty input still yields the one final block that a deflate
    // stream must have. 70000 bytes become a block of 65535 and a final one of 4465.
    do {
        const std::size_t n = std::min<std::size_t>(65535, raw.size() - pos);
        const bool last = pos + n == raw.size();
        // Bit 0 marks the final block and the two type bits above it are 0 for "stored". The rest
        // of the byte is padding, as a stored block's length starts on a byte boundary.
        out += static_cast<char>(last ? 1 : 0);
        out += le16(static_cast<std::uint32_t>(n));
        // The length is repeated as its one's complement, which decoders compare with the first
        // copy.
        out += le16(static_cast<std::uint32_t>(~n & 0xFFFF));
        out += raw.substr(pos, n);
        pos += n;
    } while (pos < raw.size());
    // The checksum covers the uncompressed data and is big-endian, unlike the block lengths.
    return out + be32(adler32(raw));
}

// One 12-byte directory entry: tag, type, a count fixed at 1, and the value itself in place of an
// offset.
std::string tiff_entry(std::uint16_t tag, std::uint16_t type, std::uint32_t value) {
    // Type 3 (SHORT) values sit left-justified in the 4-byte field.
    return le16(tag) + le16(type) + le32(1) + (type == 3 ? le16(value) + le16(0) : le32(value));
}

}  // namespace

std::string be16(std::uint32_t v) {
    return std::string{static_cast<char>((v >> 8) & 0xFF), static_cast<char>(v & 0xFF)};
}

std::string be32(std::uint32_t v) {
    return be16(v >> 16) + be16(v & 0xFFFF);
}

// The length counts the data alone, while the CRC covers type and data but not the length. An
// empty chunk such as IEND therefore takes 12 bytes.
std::string png_chunk(const std::string& type, const std::string& data) {
    return be32(static_cast<std::uint32_t>(data.size())) + type + data + be32(crc32(type + data));
}

// The scanlines must already carry their filter bytes, as png_scanlines makes them. Nothing
// compares them with the width, height or format given, so a header can disagree with its data.
// The extra chunks are inserted as they are between IHDR and IDAT, so each must be complete, as
// from png_chunk.
std::string png_file(std::uint32_t width, std::uint32_t height, int bit_depth, int colour_type,
                     int interlace, const std::string& scanlines, const std::string& extra_chunks) {
    std::string ihdr = be32(width) + be32(height);
    ihdr += static_cast<char>(bit_depth);
    ihdr += static_cast<char>(colour_type);
    ihdr += '\0';  // compression
    ihdr += '\0';  // filter method
    ihdr += static_cast<char>(interlace);
    return std::string("\x89PNG\r\n\x1a\n", 8) + png_chunk("IHDR", ihdr) + extra_chunks +
           png_chunk("IDAT", zlib_stored(scanlines)) + png_chunk("IEND", "");
}

std::string png_scanlines(const Image& image, bool interlaced) {
    struct Pass {
        std::size_t x0, y0, dx, dy;
    };
    // The start and step of the seven Adam7 passes, in file order; together they visit each pixel
    // once. A 3 x 3 image skips passes 2 and 3, which start at column or row 4, and the others
    // carry 1, 1, 2, 2 and 3 pixels. Without interlacing a single pass takes every pixel.
    const std::vector<Pass> passes =
        interlaced ? std::vector<Pass>{{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                       {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}}
                   : std::vector<Pass>{{0, 0, 1, 1}};
    const std::size_t bpp = image.format().bytes_per_pixel();
    const bool wide = image.format().bits == 16;
    std::string out;
    for (const Pass& p : passes) {
        if (p.x0 >= image.width() || p.y0 >= image.height()) {
            continue;  // an empty pass has no rows at all
        }
        for (std::size_t y = p.y0; y < image.height(); y += p.dy) {
            // Filter type 0 (none) opens each row of each pass, so the pixel bytes follow
            // unchanged.
            out += '\0';
            for (std::size_t x = p.x0; x < image.width(); x += p.dx) {
                const std::uint8_t* px = image.row(y) + x * bpp;
                if (!wide) {
                    out.append(reinterpret_cast<const char*>(px), bpp);
                    continue;
                }
                // 16-bit samples lie in memory in the machine's byte order, but PNG stores them
                // high byte first.
                for (std::size_t s = 0; s < bpp / 2; ++s) {
                    std::uint16_t v;
                    std::memcpy(&v, px + 2 * s, 2);
                    out += be16(v);
                }
            }
        }
    }
    return out;
}

// The data follows the directory directly, at byte 8 + 2 + 9 * 12 + 4 = 122, which is the strip
// offset of a well-formed file. Offset, byte count and compression are written as given, without a
// check against the data.
std::string tiff_grey_file(std::uint32_t width, std::uint32_t height, std::uint16_t compression,
                           std::uint32_t strip_offset, std::uint32_t strip_bytes,
                           const std::string& data) {
    // The explicit length keeps the zero byte that ends the little-endian TIFF signature. The
    // first directory follows at offset 8.
    std::string f = std::string("II*\0", 4) + le32(8);
    // The number of entries must match the tiff_entry lines below, and these must stay in
    // ascending tag order, as TIFF requires.
    f += le16(9);
    f += tiff_entry(256, 4, width);         // ImageWidth
    f += tiff_entry(257, 4, height);        // ImageLength
    f += tiff_entry(258, 3, 8);             // BitsPerSample
    f += tiff_entry(259, 3, compression);   // Compression
    f += tiff_entry(262, 3, 1);             // Photometric: black is zero
    f += tiff_entry(273, 4, strip_offset);  // StripOffsets
    f += tiff_entry(277, 3, 1);             // SamplesPerPixel
    f += tiff_entry(278, 4, height);        // RowsPerStrip
    f += tiff_entry(279, 4, strip_bytes);   // StripByteCounts
    f += le32(0);                           // no next directory
    return f + data;
}

// The size must be at least 132, the 128-byte header plus the tag count, because the fields are
// copied in without a bounds check.
std::vector<std::uint8_t> icc_profile(bool grey, std::size_t size) {
    std::vector<std::uint8_t> p(size);
    // The body gets a varying byte pattern; byte 132, for instance, is 927 mod 256 = 159. The tag
    // count written last replaces its first four bytes.
    for (std::size_t i = 128; i < size; ++i) {
        p[i] = static_cast<std::uint8_t>(i * 7 + 3);
    }
    const auto put = [&](std::size_t at, const std::string& bytes) {
        std::memcpy(p.data() + at, bytes.data(), bytes.size());
    };
    std::memset(p.data(), 0, 128);
    put(0, be32(static_cast<std::uint32_t>(size)));
    put(4, "none");
    put(8, be32(0x04300000));  // version 4.3
    put(12, "mntr");
    put(16, grey ? "GRAY" : "RGB ");
    put(20, "XYZ ");
    put(36, "acsp");
    put(68, be32(0x0000F6D6) + be32(0x00010000) + be32(0x0000D32D));  // D50
    put(128, be32(0));                                                // no tags
    return p;
}

// The image must have 8-bit samples, grey or RGB, because its rows go to libjpeg as they are.
std::string jpeg_file(const Image& image, JpegCoding coding) {
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr err{};
    cinfo.err = jpeg_std_error(&err);  // a fixture that cannot be made ends the test program
    jpeg_create_compress(&cinfo);
    unsigned char* data = nullptr;
    unsigned long size = 0;
    // libjpeg allocates the output buffer itself. Pointer and size are final only after
    // jpeg_finish_compress, and the caller must release the buffer with free.
    jpeg_mem_dest(&cinfo, &data, &size);
    const bool grey = image.format().channels() == 1;
    cinfo.image_width = static_cast<JDIMENSION>(image.width());
    cinfo.image_height = static_cast<JDIMENSION>(image.height());
    cinfo.input_components = grey ? 1 : 3;
    cinfo.in_color_space = grey ? JCS_GRAYSCALE : JCS_RGB;
    // The defaults depend on the input colour space and reset the coding options, so this call
    // comes after the former and before quality, arithmetic coding, restarts and progression.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 90, TRUE);
    cinfo.arith_code = coding.arithmetic ? TRUE : FALSE;
    cinfo.restart_in_rows = coding.restart_rows;
    if (coding.progressive) {
        jpeg_simple_progression(&cinfo);
    }
    jpeg_start_compress(&cinfo, TRUE);
    // jpeg_write_scanlines advances next_scanline, which ends the loop.
    while (cinfo.next_scanline < cinfo.image_height) {
        auto* row = const_cast<JSAMPLE*>(image.row(cinfo.next_scanline));
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    std::string bytes(reinterpret_cast<const char*>(data), size);
    std::free(data);
    return bytes;
}

namespace {

// The offset of the frame header (any of the start-of-frame markers but DHT, JPG and DAC).
std::size_t frame_header(const std::string& jpeg) {
    // The search starts behind the two-byte start-of-image marker and yields the offset of the
    // 0xFF itself.
    for (std::size_t i = 2; i + 1 < jpeg.size(); ++i) {
        const auto m = static_cast<unsigned char>(jpeg[i + 1]);
        if (static_cast<unsigned char>(jpeg[i]) == 0xFF && m >= 0xC0 && m <= 0xCF && m != 0xC4 &&
            m != 0xC8 && m != 0xCC) {
            return i;
        }
    }
    // This marks the test as failed but does not stop it; the caller goes on with offset 0.
    ADD_FAILURE() << "no frame header";
    return 0;
}

}  // namespace

// Behind the marker (2 bytes), the segment length (2) and the precision (1) lie height and then
// width, hence offset 5. Four bytes replace four, so every segment length stays right while the
// coded data keeps its real size.
std::string jpeg_claiming_size(std::string jpeg, std::uint16_t width, std::uint16_t height) {
    jpeg.replace(frame_header(jpeg) + 5, 4, be16(height) + be16(width));
    return jpeg;
}

// The fraction applies to everything from the first start-of-scan marker on; the headers before it
// stay whole. With the scan at 600 of 1000 bytes, 0.5 keeps 800 bytes, and the end-of-image marker
// makes 802.
std::string jpeg_cut_and_closed(const std::string& jpeg, double fraction) {
    const std::size_t scan = jpeg.find("\xFF\xDA");
    const auto keep =
        scan + static_cast<std::size_t>(static_cast<double>(jpeg.size() - scan) * fraction);
    return jpeg.substr(0, keep) + "\xFF\xD9";
}

// A PNG file written by libpng from rows as the file stores them (packed samples), with a
// palette of 2^bits entries (three of them with transparency) or a colour key, Adam7
// interlaced or not.
std::string png_written_by_libpng(std::uint32_t w, std::uint32_t h, int bits, int colour_type,
                                  bool interlaced, bool transparency,
                                  const std::vector<std::string>& rows) {
    std::string out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // With no error handler given, libpng reports an error by jumping back here, so this must be
    // set before the calls that write.
    if (setjmp(png_jmpbuf(png)) != 0) {
        ADD_FAILURE() << "libpng could not write the fixture";
        png_destroy_write_struct(&png, &info);
        return out;
    }
    png_set_write_fn(
        png, &out,
        [](png_structp p, png_bytep data, size_t n) {
            static_cast<std::string*>(png_get_io_ptr(p))->append(reinterpret_cast<char*>(data), n);
        },
        nullptr);
    png_set_IHDR(png, info, w, h, bits, colour_type,
                 interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    std::vector<png_color> palette;
    if (colour_type == PNG_COLOR_TYPE_PALETTE) {
        for (int i = 0; i < (1 << bits); ++i) {
            // The casts wrap modulo 256: entry 3 is (21, 252, 137).
            palette.push_back(png_color{static_cast<png_byte>(i * 7),
                                        static_cast<png_byte>(255 - i),
                                        static_cast<png_byte>(i * 131)});
        }
        png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
    }
    if (transparency) {
        const png_byte alpha[3] = {0, 90, 200};
        png_color_16 key{};
        // A third of the largest sample value, so that the key fits the depth: 1 for 2 bits, 5 for
        // 4 bits, 85 for 8 bits.
        key.gray = static_cast<png_uint_16>(((1u << bits) - 1) / 3);
        key.red = 17;
        key.green = 34;
        key.blue = 51;
        // A palette image uses the three alpha values, for entries 0 to 2; the other colour types
        // use the key, so their alpha count is 0.
        png_set_tRNS(png, info, alpha, colour_type == PNG_COLOR_TYPE_PALETTE ? 3 : 0, &key);
    }
    png_write_info(png, info);
    // This gives 7 passes for Adam7 and 1 otherwise. Each pass is handed all rows at full width,
    // and libpng picks out the pixels that belong to it.
    const int passes = png_set_interlace_handling(png);
    for (int pass = 0; pass < passes; ++pass) {
        for (const std::string& row : rows) {
            png_write_row(png, reinterpret_cast<png_const_bytep>(row.data()));
        }
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

// The callback is asked in stored rows and columns; the orientation is only recorded as a tag and
// turns nothing here. The function returns void because the ASSERT macros need that.
void write_g4_tiff(const std::string& path, std::uint32_t width, std::uint32_t height,
                   int orientation,
                   const std::function<bool(std::uint32_t, std::uint32_t)>& black) {
    TIFF* t = TIFFOpen(path.c_str(), "w");
    ASSERT_NE(t, nullptr);
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
    // With white as zero, a set bit is black and a cleared row is white.
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
    TIFFSetField(t, TIFFTAG_ORIENTATION, static_cast<std::uint16_t>(orientation));
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, height);
    std::vector<std::uint8_t> row((width + 7) / 8);
    for (std::uint32_t y = 0; y < height; ++y) {
        std::fill(row.begin(), row.end(), 0);
        for (std::uint32_t x = 0; x < width; ++x) {
            if (black(x, y)) {
                // Pixels fill each byte from the highest bit down: x = 10 sets 0x20 in byte 1.
                row[x / 8] = static_cast<std::uint8_t>(row[x / 8] | (0x80 >> (x % 8)));
            }
        }
        ASSERT_EQ(TIFFWriteScanline(t, row.data(), y, 0), 1);
    }
    TIFFClose(t);
}

// The chunks go right behind the start-of-image marker in the order given, with their number and
// count unchecked, so incomplete or misordered sequences can be made too.
std::string jpeg_with_icc_chunks(const std::string& jpeg, const std::vector<IccChunk>& chunks) {
    std::string markers;
    for (const IccChunk& c : chunks) {
        const std::string body = std::string("ICC_PROFILE\0", 12) + static_cast<char>(c.number) +
                                 static_cast<char>(c.count) + c.data;
        // The segment length includes its own two bytes but not the marker: 100 data bytes make a
        // body of 114 and a length of 116. As the field has 16 bits, a chunk can carry at most
        // 65519 data bytes.
        markers += "\xFF\xE2" + be16(static_cast<std::uint32_t>(body.size() + 2)) + body;
    }
    return jpeg.substr(0, 2) + markers + jpeg.substr(2);
}

}  // namespace trelmo::test
