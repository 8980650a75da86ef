// Hand-made image files for the codec tests: PNG files assembled chunk by chunk (with
// stored, uncompressed zlib data, so every byte is known), minimal TIFF headers, and JPEG
// files in the codings our writer never uses (arithmetic, progressive, restart markers), for
// layouts our writers never produce and for hostile headers.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "imaging/image.h"

namespace trelmo::test {

// A PNG chunk: length, type, data and CRC.
std::string png_chunk(const std::string& type, const std::string& data);

// A whole PNG file. `scanlines` are the filtered rows as they go into the zlib stream (each
// row starts with its filter byte); `extra_chunks` go between IHDR and IDAT.
std::string png_file(std::uint32_t width, std::uint32_t height, int bit_depth, int colour_type,
                     int interlace, const std::string& scanlines,
                     const std::string& extra_chunks = "");

// The scanlines of an 8-bit or 16-bit image (16-bit samples big-endian, as PNG wants), each
// row with filter byte 0; Adam7-interlaced when `interlaced`.
std::string png_scanlines(const Image& image, bool interlaced);

// A little-endian classic TIFF of one 8-bit grey strip: header, one directory right after
// it, then `data` at offset `tiff_data_offset`. The strip's offset and byte count are given
// so that tests can make them lie.
constexpr std::uint32_t tiff_data_offset = 8 + 2 + 9 * 12 + 4;
std::string tiff_grey_file(std::uint32_t width, std::uint32_t height, std::uint16_t compression,
                           std::uint32_t strip_offset, std::uint32_t strip_bytes,
                           const std::string& data);

// A plausible ICC profile of `size` bytes (a multiple of 4, at least 132) for grey or RGB
// data: a valid header, no tags, deterministic filler.
std::vector<std::uint8_t> icc_profile(bool grey, std::size_t size);

// How a JPEG fixture is entropy coded.
struct JpegCoding {
    bool arithmetic = false;
    bool progressive = false;
    int restart_rows = 0;  // a restart marker every this many MCU rows; 0: none
};

// An 8-bit RGB or L image as a JPEG file of quality 90 (4:2:0 for colour) in `coding`. Every
// coding of one image holds the same coefficients, so all decode to the same pixels.
std::string jpeg_file(const Image& image, JpegCoding coding);

// A JPEG file with the width and height of its frame header replaced.
std::string jpeg_claiming_size(std::string jpeg, std::uint16_t width, std::uint16_t height);

// A JPEG file whose scan data is cut at `fraction` of its length and closed with an end
// marker, as if the rest of the data had been lost.
std::string jpeg_cut_and_closed(const std::string& jpeg, double fraction);

// A PNG file written by libpng from rows as the file stores them (packed samples, 16-bit
// ones big-endian), with a palette of 2^bits entries (three of them with transparency) or a
// colour key (grey a third of the maximum, RGB 17, 34, 51) when `transparency`, Adam7
// interlaced or not.
std::string png_written_by_libpng(std::uint32_t w, std::uint32_t h, int bits, int colour_type,
                                  bool interlaced, bool transparency,
                                  const std::vector<std::string>& rows);

// A 1-bit CCITT G4 TIFF (white is zero) of one strip, with its Orientation tag, black where
// `black(x, y)` says.
void write_g4_tiff(const std::string& path, std::uint32_t width, std::uint32_t height,
                   int orientation, const std::function<bool(std::uint32_t, std::uint32_t)>& black);

// One APP2 marker of an ICC profile: its sequence number, the count of markers it claims,
// and its part of the profile.
struct IccChunk {
    int number = 1;
    int count = 1;
    std::string data;
};

// A JPEG file with `chunks` put in right after its start marker, in the given order.
std::string jpeg_with_icc_chunks(const std::string& jpeg, const std::vector<IccChunk>& chunks);

// Big-endian numbers as bytes.
std::string be16(std::uint32_t v);
std::string be32(std::uint32_t v);

}  // namespace trelmo::test
