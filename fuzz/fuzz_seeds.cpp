// Writes the seed inputs of the fuzz targets that need well-formed files of their own
// surface into the folder given as the argument, one subfolder per target: EXIF blocks,
// images stored turned, CMYK, YCCK and Lab files, ICC profiles, prints of the print
// reader's job, pitch ranges. Made by this program from our own encoders, libjpeg, libtiff and
// LittleCMS, so the seeds are the same on every machine.
#include <cstdint>
#include <cstdio>
// jpeglib.h needs size_t and FILE declared before it.
#include <jpeglib.h>
#include <tiffio.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "imaging/codecs/codec.h"
#include "imaging/colour_management.h"
#include "imaging/orientation.h"
#include "seq2print/preview/print_geometry.h"
#include "support/codec_fixtures.h"
#include "support/colour_profiles.h"

namespace fs = std::filesystem;

namespace {

using trelmo::ColorType;
using trelmo::Image;
using trelmo::PixelFormat;

fs::path root;

void write_bytes(const std::string& target, const std::string& name, const std::string& bytes) {
    fs::create_directories(root / target);
    std::ofstream(root / target / name, std::ios::binary) << bytes;
}

std::string read_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

Image pattern(std::size_t w, std::size_t h, PixelFormat f) {
    Image im(w, h, f);
    for (std::size_t y = 0; y < h; ++y) {
        for (std::size_t i = 0; i < im.row_bytes(); ++i) {
            im.row(y)[i] = static_cast<std::uint8_t>((i * 29 + y * 53) ^ (i * y));
        }
    }
    return im;
}

std::string encoded(const Image& im, const std::string& ext, int orientation = 1,
                    const std::vector<std::uint8_t>& profile = {}) {
    const fs::path tmp = root / ("tmp" + ext);
    trelmo::WriteOptions options;
    options.icc_profile = profile;
    trelmo::write_image(tmp.string(), im, options);
    if (orientation != 1) {
        TIFF* t = TIFFOpen(tmp.c_str(), "r+");
        TIFFSetField(t, TIFFTAG_ORIENTATION, static_cast<std::uint16_t>(orientation));
        TIFFRewriteDirectory(t);
        TIFFClose(t);
    }
    std::string bytes = read_bytes(tmp);
    fs::remove(tmp);
    return bytes;
}

std::string le16(unsigned v) {
    return std::string{static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)};
}
std::string be16(unsigned v) {
    return std::string{static_cast<char>(v >> 8), static_cast<char>(v & 0xFF)};
}
std::string be32(std::uint32_t v) {
    return be16(v >> 16) + be16(v & 0xFFFF);
}
std::string le32(std::uint32_t v) {
    return le16(v & 0xFFFF) + le16(v >> 16);
}

// An EXIF block with one directory entry: Orientation `o`, in either byte order.
std::string exif_block(int o, bool big_endian) {
    const auto u16 = big_endian ? be16 : le16;
    const auto u32 = big_endian ? be32 : le32;
    return std::string("Exif\0\0", 6) + (big_endian ? "MM" : "II") + u16(42) + u32(8) + u16(1) +
           u16(0x0112) + u16(3) + u32(1) + u16(static_cast<unsigned>(o)) + u16(0) + u32(0);
}

// A JPEG of `im` with an APP1 EXIF block of orientation `o` after its start marker.
std::string jpeg_with_exif(const Image& im, int o) {
    const std::string jpeg = encoded(im, ".jpg");
    const std::string block = exif_block(o, o % 2 == 0);
    return jpeg.substr(0, 2) + "\xFF\xE1" + be16(static_cast<unsigned>(block.size() + 2)) + block +
           jpeg.substr(2);
}

// A CMYK JPEG written by libjpeg, stored as CMYK or as YCCK (both with Adobe's marker).
std::string cmyk_jpeg(bool ycck) {
    jpeg_compress_struct c{};
    jpeg_error_mgr err{};
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&c, &out, &size);
    c.image_width = 24;
    c.image_height = 16;
    c.input_components = 4;
    c.in_color_space = JCS_CMYK;
    jpeg_set_defaults(&c);
    jpeg_set_colorspace(&c, ycck ? JCS_YCCK : JCS_CMYK);
    jpeg_set_quality(&c, 80, TRUE);
    jpeg_start_compress(&c, TRUE);
    const Image im = pattern(24, 16, PixelFormat{ColorType::CMYK, 8});
    while (c.next_scanline < c.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(im.row(c.next_scanline));
        jpeg_write_scanlines(&c, &row, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    std::string bytes(reinterpret_cast<char*>(out), size);
    std::free(out);
    return bytes;
}

// A Lab TIFF: CIELab (signed a, b) at 8 or 16 bits, or ICCLab at 8 bits.
std::string lab_tiff(int bits, std::uint16_t photometric) {
    const fs::path tmp = root / "lab.tif";
    TIFF* t = TIFFOpen(tmp.c_str(), "w");
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, 12);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, 9);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, bits);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, photometric);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, 9);
    const Image im = pattern(12, 9, PixelFormat{ColorType::RGB, bits});
    for (std::uint32_t y = 0; y < 9; ++y) {
        TIFFWriteScanline(t, const_cast<std::uint8_t*>(im.row(y)), y, 0);
    }
    TIFFClose(t);
    std::string bytes = read_bytes(tmp);
    fs::remove(tmp);
    return bytes;
}

// A 1-bit grey TIFF in CCITT G4, or a 1-bit palette PNG, interlaced: the bit depths that
// stay small while the image is large.
std::string g4_tiff(int orientation) {
    const fs::path tmp = root / "g4.tif";
    TIFF* t = TIFFOpen(tmp.c_str(), "w");
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, 40);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, 30);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
    TIFFSetField(t, TIFFTAG_ORIENTATION, static_cast<std::uint16_t>(orientation));
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, 30);
    std::uint8_t row[5];
    for (std::uint32_t y = 0; y < 30; ++y) {
        for (std::uint32_t i = 0; i < 5; ++i) {
            row[i] = static_cast<std::uint8_t>((y * 7 + i * 13) % 256 & (y % 3 == 0 ? 0xF0 : 0x0F));
        }
        TIFFWriteScanline(t, row, y, 0);
    }
    TIFFClose(t);
    std::string bytes = read_bytes(tmp);
    fs::remove(tmp);
    return bytes;
}

std::string profile_bytes(const std::vector<std::uint8_t>& p) {
    return std::string(p.begin(), p.end());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_seeds FOLDER\n");
        return 2;
    }
    root = argv[1];
    fs::create_directories(root);
    const PixelFormat l8{ColorType::L, 8};
    const PixelFormat rgb8{ColorType::RGB, 8};
    const PixelFormat rgb16{ColorType::RGB, 16};
    const PixelFormat cmyk8{ColorType::CMYK, 8};

    for (int o = 1; o <= 8; ++o) {
        for (const bool big : {false, true}) {
            write_bytes("exif_orientation", "o" + std::to_string(o) + (big ? "_mm" : "_ii"),
                        exif_block(o, big));
        }
        write_bytes("oriented_decode", "rgb_o" + std::to_string(o) + ".tif",
                    encoded(pattern(7, 5, rgb8), ".tif", o));
        write_bytes("oriented_decode", "exif_o" + std::to_string(o) + ".jpg",
                    jpeg_with_exif(pattern(16, 8, rgb8), o));
        write_bytes("oriented_decode", "g4_o" + std::to_string(o) + ".tif", g4_tiff(o));
    }
    write_bytes("oriented_decode", "l16_o6.tif",
                encoded(pattern(9, 4, PixelFormat{ColorType::L, 16}), ".tif", 6));

    const std::vector<std::uint8_t> cmyk = trelmo::test::cmyk_profile();
    write_bytes("colour_files", "cmyk.jpg", cmyk_jpeg(false));
    write_bytes("colour_files", "ycck.jpg", cmyk_jpeg(true));
    write_bytes("colour_files", "cmyk.tif", encoded(pattern(10, 6, cmyk8), ".tif"));
    write_bytes("colour_files", "cmyk_profiled.tif",
                encoded(pattern(10, 6, cmyk8), ".tif", 1, cmyk));
    write_bytes("colour_files", "cmyk16_o6.tif",
                encoded(pattern(10, 6, PixelFormat{ColorType::CMYK, 16}), ".tif", 6));
    write_bytes("colour_files", "lab8.tif", lab_tiff(8, PHOTOMETRIC_CIELAB));
    write_bytes("colour_files", "lab16.tif", lab_tiff(16, PHOTOMETRIC_CIELAB));
    write_bytes("colour_files", "icclab8.tif", lab_tiff(8, PHOTOMETRIC_ICCLAB));
    write_bytes("colour_files", "rgb_profiled.png",
                encoded(pattern(10, 6, rgb8), ".png", 1, trelmo::srgb_profile()));
    write_bytes("colour_files", "grey_rgb_profile.jpg",
                encoded(pattern(10, 6, l8), ".jpg", 1, trelmo::srgb_profile()));

    // Profiles, after the byte that picks the views' format (L, LA, RGB, RGBA, CMYK; 16 bits
    // with the top bit).
    write_bytes("colour_profile", "srgb",
                std::string(1, '\x02') + profile_bytes(trelmo::srgb_profile()));
    write_bytes("colour_profile", "grey",
                std::string(1, '\x00') + profile_bytes(trelmo::grey_profile()));
    write_bytes("colour_profile", "lab",
                std::string(1, '\x02') + profile_bytes(trelmo::lab_profile()));
    write_bytes("colour_profile", "cmyk", std::string(1, '\x04') + profile_bytes(cmyk));
    write_bytes("colour_profile", "cmyk16", std::string(1, '\x84') + profile_bytes(cmyk));
    write_bytes("colour_profile", "cmyk_cut",
                std::string(1, '\x04') + profile_bytes(cmyk).substr(0, 300));

    // Prints of the print reader's job, in each format and stored turned.
    trelmo::EngineJob job;
    job.hppi = 300;
    job.vppi = 100;
    job.lpic = 20;
    job.fw = 20;
    job.fh = 10;
    job.marginh = 2;
    const trelmo::PrintGeometry g = trelmo::print_geometry(job, 3, trelmo::FittedSize{38, 39});
    const auto pw = static_cast<std::size_t>(g.print_width);
    const auto ph = static_cast<std::size_t>(g.print_height);
    write_bytes("print_reader", "print.tif", encoded(pattern(pw, ph, rgb8), ".tif"));
    write_bytes("print_reader", "print16.tif", encoded(pattern(pw, ph, rgb16), ".tif"));
    write_bytes("print_reader", "print.png", encoded(pattern(pw, ph, l8), ".png"));
    write_bytes("print_reader", "print.jpg", encoded(pattern(pw, ph, rgb8), ".jpg"));
    write_bytes("print_reader", "cmyk.tif", encoded(pattern(pw, ph, cmyk8), ".tif"));
    write_bytes("print_reader", "print_o6.tif",
                encoded(trelmo::apply_orientation(pattern(pw, ph, rgb8), 8), ".tif", 6));
    write_bytes("print_reader", "print_o3.tif",
                encoded(trelmo::apply_orientation(pattern(pw, ph, rgb8), 3), ".tif", 3));

    // Files for the streaming fit, after the two bytes of the fitted size.
    const std::string fits[] = {std::string("\x05\x07"), std::string("\x20\x03"),
                                std::string("\x3F\x3F")};
    const Image wide = pattern(47, 13, rgb8);
    for (std::size_t k = 0; k < 3; ++k) {
        const std::string n = std::to_string(k);
        write_bytes("streaming_fit", "rgb" + n + ".png", fits[k] + encoded(wide, ".png"));
        write_bytes("streaming_fit", "rgb" + n + ".tif", fits[k] + encoded(wide, ".tif"));
        write_bytes("streaming_fit", "rgb" + n + ".jpg", fits[k] + encoded(wide, ".jpg"));
        write_bytes("streaming_fit", "g4_" + n + ".tif", fits[k] + g4_tiff(1 + 5 * (k % 2)));
        write_bytes("streaming_fit", "adam7_" + n + ".png",
                    fits[k] + trelmo::test::png_file(47, 13, 8, 2, 1,
                                                     trelmo::test::png_scanlines(wide, true)));
        write_bytes("streaming_fit", "exif_o6_" + n + ".jpg", fits[k] + jpeg_with_exif(wide, 6));
    }

    // Pitch ranges after the job's 16 bytes: hppi 600, vppi 300, fw 80 mm, marginh 5 mm.
    const std::string job_bytes = le32(600) + le32(300) + le32(800) + le32(60);
    for (const char* range :
         {"59.8:60.4:0.05", "5:6:1", "60:61:0.5", "1e1:2e1:5", "60.00001:60.00002:0.00001"}) {
        write_bytes("pitch_range",
                    std::string("range_") + std::to_string(std::strlen(range)) + "_" +
                        std::to_string(static_cast<unsigned char>(range[1])),
                    job_bytes + range);
    }
    return 0;
}
