// The codec front door: round trips over codec x bit depth x channels, recognition by
// content, probing, resolution fields, ICC profiles, output names and failed writes.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <tiffio.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "base/error.h"
#include "imaging/codecs/codec.h"
#include "imaging/codecs/codec_formats.h"
#include "support/codec_fixtures.h"
#include "support/test_support.h"

namespace trelmo {
namespace {

namespace fs = std::filesystem;

using test::error_of;

// Counts the direct entries of a folder, hidden ones included, by walking the iterator to its end;
// a subfolder counts as one. The write tests use it to show that a refused or failed write left
// nothing behind, not even under another name.
std::size_t file_count(const fs::path& folder) {
    return static_cast<std::size_t>(
        std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

// Reads channel c of pixel (x, y) at either depth. The index i counts samples, not bytes, so
// 16-bit data doubles it: in an RGBA image, x = 2 and c = 1 give i = 9, which is byte 18 of the
// row. Nothing checks x, y or c against the image.
unsigned sample(const Image& im, std::size_t x, std::size_t y, int c) {
    const std::size_t i =
        x * static_cast<std::size_t>(im.format().channels()) + static_cast<std::size_t>(c);
    if (im.format().bits == 16) {
        std::uint16_t v;
        // The row is addressed in bytes; copying the two bytes reads a 16-bit sample in native
        // order without asking for an aligned pointer.
        std::memcpy(&v, im.row(y) + 2 * i, 2);
        return v;
    }
    return im.row(y)[i];
}

// The counterpart of sample(), with the same indexing. A value too large for the depth loses its
// high bits in the cast instead of being clamped, so callers must stay within the format's
// maximum.
void set_sample(Image& im, std::size_t x, std::size_t y, int c, unsigned v) {
    const std::size_t i =
        x * static_cast<std::size_t>(im.format().channels()) + static_cast<std::size_t>(c);
    if (im.format().bits == 16) {
        const auto s = static_cast<std::uint16_t>(v);
        std::memcpy(im.row(y) + 2 * i, &s, 2);
    } else {
        im.row(y)[i] = static_cast<std::uint8_t>(v);
    }
}

// Smooth content (what JPEG is made for), in any format: gradients in every channel.
Image smooth_image(std::size_t w, std::size_t h, PixelFormat f) {
    Image im(w, h, f);
    const unsigned max = f.max_value();
    for (std::size_t y = 0; y < h; ++y) {
        for (std::size_t x = 0; x < w; ++x) {
            for (int c = 0; c < f.channels(); ++c) {
                // The weights c + 1 and 3 - c reach at most 4 and 3 over four channels, so t stays
                // below 1 and the sample below the maximum. For 64 x 48 RGB, the last pixel's
                // channel 2 has t = (63 * 3 + 47 * 1) / 400 = 0.59, which gives 150 of 255. The
                // slopes differ between channels, so swapped channels would show.
                const double t =
                    (static_cast<double>(x) * (c + 1) + static_cast<double>(y) * (3 - c)) /
                    static_cast<double>(w * 4 + h * 3);
                set_sample(im, x, y, c, static_cast<unsigned>(t * max));
            }
        }
    }
    return im;
}

// The largest difference between two images of the same size and channel count.
unsigned max_difference(const Image& a, const Image& b) {
    // These are EXPECT checks because the ASSERT macros cannot be used in a function that returns
    // a value. The loops therefore go on after a mismatch and follow the bounds of a, so b must
    // have at least that size and channel count.
    EXPECT_EQ(a.width(), b.width());
    EXPECT_EQ(a.height(), b.height());
    EXPECT_EQ(a.format(), b.format());
    unsigned worst = 0;
    for (std::size_t y = 0; y < a.height(); ++y) {
        for (std::size_t x = 0; x < a.width(); ++x) {
            for (int c = 0; c < a.format().channels(); ++c) {
                const unsigned u = sample(a, x, y, c);
                const unsigned v = sample(b, x, y, c);
                // The samples are unsigned: subtracting the larger from the smaller would wrap
                // round to a huge difference.
                worst = std::max(worst, u > v ? u - v : v - u);
            }
        }
    }
    return worst;
}

// What a JPEG file can hold of an image: 8-bit L or RGB, alpha dropped, 16 bits reduced.
Image jpeg_equivalent(const Image& im) {
    const PixelFormat f = im.format();
    const PixelFormat out{f.colour_channels() == 1 ? ColorType::L : ColorType::RGB, 8};
    Image r(im.width(), im.height(), out);
    for (std::size_t y = 0; y < im.height(); ++y) {
        for (std::size_t x = 0; x < im.width(); ++x) {
            // The loop runs over the output's channels, one or three, so an alpha channel, stored
            // after the colours, is never read.
            for (int c = 0; c < out.channels(); ++c) {
                const unsigned v = sample(im, x, y, c);
                // Adding half the divisor rounds to the nearest value: 128 gives 65407 / 65535 =
                // 0, 129 gives 65662 / 65535 = 1, and 65535 gives 255. The largest sum, about 16.7
                // million, fits easily in 32 bits.
                set_sample(r, x, y, c, f.bits == 16 ? (v * 255 + 32767) / 65535 : v);
            }
        }
    }
    return r;
}

// Random samples suit these two formats because they are lossless: one changed sample anywhere
// breaks the equality. The last check also shows that no profile appears in a file written without
// one.
TEST(CodecRoundTrip, PngAndTiffKeepEveryFormatExactly) {
    test::TempDir dir;
    std::uint32_t seed = 1;
    for (const char* ext : {".png", ".tif", ".tiff"}) {
        for (PixelFormat f : test::all_formats()) {
            SCOPED_TRACE(std::string(ext) + " " + f.name());
            const Image image = test::random_image(37, 23, f, seed++);
            // The seed has already been advanced here, so the file name carries the next number;
            // what matters is that no two rounds share a name or a picture.
            const std::string path = dir.file("im" + std::to_string(seed) + ext);
            write_image(path, image, WriteOptions{});
            const DecodedImage back = read_image(path);
            EXPECT_EQ(back.image.format(), f);
            EXPECT_TRUE(back.image == image);
            EXPECT_TRUE(back.icc_profile.empty());
        }
    }
}

TEST(CodecRoundTrip, JpegKeepsGreyAndRgbWithinTolerance) {
    test::TempDir dir;
    for (ColorType c : {ColorType::L, ColorType::RGB}) {
        const PixelFormat f{c, 8};
        SCOPED_TRACE(f.name());
        const Image image = smooth_image(64, 48, f);
        const std::string path = dir.file("im.jpg");
        write_image(path, image, WriteOptions{});
        const DecodedImage back = read_image(path);
        // This has to be an ASSERT: max_difference walks both images with the same indices, and a
        // decoded image with fewer channels would be read out of place.
        ASSERT_EQ(back.image.format(), f);
        EXPECT_LE(max_difference(back.image, image), 8u);
    }
}

TEST(CodecRoundTrip, JpegDropsAlphaAndReducesSixteenBits) {
    test::TempDir dir;
    for (PixelFormat f : test::all_formats()) {
        // Plain 8-bit grey and RGB lose nothing but precision in a JPEG and have their own test
        // above; what remains has an alpha channel, 16-bit samples or both.
        if (f.bits == 8 && !f.has_alpha()) {
            continue;
        }
        SCOPED_TRACE(f.name());
        Image image = smooth_image(64, 48, f);
        const std::string path = dir.file("im.jpeg");
        write_image(path, image, WriteOptions{});
        const DecodedImage back = read_image(path);
        const Image expected = jpeg_equivalent(image);
        ASSERT_EQ(back.image.format(), expected.format());
        EXPECT_LE(max_difference(back.image, expected), 8u);
    }
}

TEST(CodecDetection, ContentDecidesNotTheName) {
    test::TempDir dir;
    // 16-bit RGBA noise cannot survive a JPEG, so getting it back exactly from a file called a.jpg
    // proves that the bytes, not the name, chose the decoder.
    const Image rgb = test::random_image(9, 7, PixelFormat{ColorType::RGBA, 16}, 3);
    struct Case {
        const char* written;
        const char* renamed;
    };
    for (const Case& c : {Case{"a.png", "a.jpg"}, Case{"b.tif", "b.png"}, Case{"c.png", "c.tif"},
                          Case{"d.tif", "d"}}) {
        SCOPED_TRACE(c.renamed);
        write_image(dir.file(c.written), rgb, WriteOptions{});
        fs::rename(dir.file(c.written), dir.file(c.renamed));
        EXPECT_TRUE(read_image(dir.file(c.renamed)).image == rgb);
    }
    // The opposite direction, a JPEG under a TIFF name, needs smooth content and a tolerance
    // because the encoder is lossy.
    const Image grey = smooth_image(16, 16, PixelFormat{ColorType::L, 8});
    write_image(dir.file("e.jpg"), grey, WriteOptions{});
    fs::rename(dir.file("e.jpg"), dir.file("e.tif"));
    const DecodedImage back = read_image(dir.file("e.tif"));
    EXPECT_EQ(back.image.format(), grey.format());
    EXPECT_LE(max_difference(back.image, grey), 8u);
}

TEST(CodecDetection, OtherFilesAreNotImages) {
    test::TempDir dir;
    // Explicit lengths keep the zero bytes that a plain literal would end at. The cases are text,
    // an empty file, the start of a BMP, and the opening bytes of JPEG, PNG and TIFF cut short: a
    // partial signature must get the same message as a foreign file, not a decoder's error.
    for (const std::string& bytes :
         {std::string("hello, world\n"), std::string(), std::string("BM\x36\0\0\0", 6),
          std::string("\xFF\xD8", 2), std::string("\x89PNG", 4), std::string("II*", 3)}) {
        const std::string path = dir.file("x.png");
        test::write_file(path, bytes);
        EXPECT_EQ(error_of([&] { read_image(path); }),
                  "Cannot read image \"" + path + "\": not a JPEG, PNG or TIFF file.");
        EXPECT_EQ(error_of([&] { probe_image_size(path); }),
                  "Cannot read image \"" + path + "\": not a JPEG, PNG or TIFF file.");
    }
}

TEST(CodecDetection, UnreadableFilesGiveTheSystemReason) {
    test::TempDir dir;
    const std::string missing = dir.file("3.png");
    EXPECT_EQ(error_of([&] { read_image(missing); }),
              "Cannot read image \"" + missing + "\": No such file or directory.");
    EXPECT_EQ(error_of([&] { probe_image_size(missing); }),
              "Cannot read image \"" + missing + "\": No such file or directory.");
    // On Linux a folder can be opened for reading and refuses only the read itself, so this case
    // can fail at a later call than the missing file does. The image extension must make no
    // difference.
    const std::string folder = dir.file("sub.png");
    fs::create_directory(folder);
    EXPECT_EQ(error_of([&] { read_image(folder); }),
              "Cannot read image \"" + folder + "\": Is a directory.");
}

TEST(CodecProbe, GivesTheSizeOfEachFormat) {
    test::TempDir dir;
    for (const char* name : {"a.png", "a.tif", "a.jpg"}) {
        SCOPED_TRACE(name);
        // Width and height differ, so a probe that swapped them would fail.
        write_image(dir.file(name), test::random_image(37, 23, PixelFormat{}, 5), WriteOptions{});
        const ImageSize s = probe_image_size(dir.file(name));
        EXPECT_EQ(s.width, 37u);
        EXPECT_EQ(s.height, 23u);
    }
}

TEST(CodecProbe, ReadsOnlyTheHeader) {
    // Files whose pixel data is cut off: the size is still known, decoding fails.
    test::TempDir dir;
    const Image image = test::random_image(300, 200, PixelFormat{}, 6);
    for (const char* name : {"a.png", "a.jpg"}) {
        SCOPED_TRACE(name);
        const std::string path = dir.file(name);
        // Noise compresses badly, which keeps the files long: the first half then holds the whole
        // header, where PNG and JPEG state the size, while part of the pixel data is gone.
        write_image(path, image, WriteOptions{});
        const std::string bytes = test::read_file(path);
        test::write_file(path, bytes.substr(0, bytes.size() / 2));
        const ImageSize s = probe_image_size(path);
        EXPECT_EQ(s.width, 300u);
        EXPECT_EQ(s.height, 200u);
        EXPECT_THROW(read_image(path), Error);
    }
    // A TIFF directory may stand after the pixels, and cutting the file in half could remove the
    // size itself. This file is built by hand instead: it promises 300 * 200 = 60000 bytes of
    // pixels and holds 100.
    const std::string tif = dir.file("a.tif");
    test::write_file(tif, test::tiff_grey_file(300, 200, 1, test::tiff_data_offset, 60000,
                                               std::string(100, 'x')));
    EXPECT_EQ(probe_image_size(tif).width, 300u);
    EXPECT_EQ(probe_image_size(tif).height, 200u);
    EXPECT_THROW(read_image(tif), Error);
}

TEST(CodecResolution, TiffCarriesBothDensitiesInInches) {
    test::TempDir dir;
    const std::string path = dir.file("print.tif");
    // The two densities differ so that an exchange of X and Y would be noticed. They are read back
    // with libtiff directly, not through the project's own reader.
    write_image(path, test::random_image(20, 10, PixelFormat{}, 7),
                WriteOptions{1440.0, 720.0, {}});
    TIFF* tif = TIFFOpen(path.c_str(), "r");
    ASSERT_NE(tif, nullptr);
    float x = 0;
    float y = 0;
    std::uint16_t unit = 0;
    EXPECT_EQ(TIFFGetField(tif, TIFFTAG_XRESOLUTION, &x), 1);
    EXPECT_EQ(TIFFGetField(tif, TIFFTAG_YRESOLUTION, &y), 1);
    EXPECT_EQ(TIFFGetField(tif, TIFFTAG_RESOLUTIONUNIT, &unit), 1);
    TIFFClose(tif);
    EXPECT_EQ(x, 1440.0f);
    EXPECT_EQ(y, 720.0f);
    EXPECT_EQ(unit, RESUNIT_INCH);

    // The skip comes after the libtiff checks, so those still run on a machine without the tool;
    // only the comparison with its printed text is left out.
    if (std::system("command -v tiffinfo > /dev/null 2>&1") != 0) {
        GTEST_SKIP() << "tiffinfo is not installed";
    }
    // The path is quoted for the shell, and the error output is merged in so that a failing check
    // prints what the tool complained about.
    std::FILE* p = popen(("tiffinfo '" + path + "' 2>&1").c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::string text;
    char buf[256];
    while (std::fgets(buf, sizeof buf, p) != nullptr) {
        text += buf;
    }
    pclose(p);
    EXPECT_NE(text.find("Resolution: 1440, 720 pixels/inch"), std::string::npos) << text;
}

TEST(CodecResolution, FractionalTiffDensityIsKept) {
    test::TempDir dir;
    const std::string path = dir.file("print.tif");
    write_image(path, test::random_image(4, 4, PixelFormat{}, 8), WriteOptions{300.5, 1200.25, {}});
    TIFF* tif = TIFFOpen(path.c_str(), "r");
    ASSERT_NE(tif, nullptr);
    float x = 0;
    float y = 0;
    TIFFGetField(tif, TIFFTAG_XRESOLUTION, &x);
    TIFFGetField(tif, TIFFTAG_YRESOLUTION, &y);
    TIFFClose(tif);
    // Exact comparison is sound here: 300.5 and 1200.25 are whole numbers of halves and quarters,
    // which a float holds exactly, as does the fraction TIFF stores (601/2 and 4801/4).
    EXPECT_EQ(x, 300.5f);
    EXPECT_EQ(y, 1200.25f);
}

TEST(CodecResolution, PngHasPhysInPixelsPerMetre) {
    test::TempDir dir;
    const std::string path = dir.file("print.png");
    write_image(path, test::random_image(4, 4, PixelFormat{}, 9), WriteOptions{1440.0, 720.0, {}});
    const std::string bytes = test::read_file(path);
    // The chunk's data follows its four-letter type, hence the + 4 below: two big-endian 32-bit
    // densities and one unit byte, nine bytes in all. PNG requires this chunk before the pixel
    // data, so the first match is not a chance one among compressed bytes.
    const std::size_t at = bytes.find("pHYs");
    ASSERT_NE(at, std::string::npos);
    // 1440 / 0.0254 = 56692.9; 720 / 0.0254 = 28346.46; unit 1 is the metre.
    EXPECT_EQ(bytes.substr(at + 4, 9),
              test::be32(56693) + test::be32(28346) + std::string(1, '\1'));
}

TEST(CodecResolution, JpegHasJfifDensityInDotsPerInch) {
    test::TempDir dir;
    const std::string path = dir.file("print.jpg");
    write_image(path, smooth_image(8, 8, PixelFormat{}), WriteOptions{1440.0, 720.0, {}});
    const std::string bytes = test::read_file(path);
    // The length 5 makes the terminating zero part of the search; without it the string would end
    // after the four letters. The + 7 below skips these five bytes and the two of the version.
    const std::size_t at = bytes.find(std::string("JFIF\0", 5));
    ASSERT_NE(at, std::string::npos);
    // After the identifier: version (2 bytes), unit (1 = dots per inch), X and Y density.
    EXPECT_EQ(bytes.substr(at + 7, 5), std::string(1, '\1') + test::be16(1440) + test::be16(720));
}

TEST(CodecIcc, ProfileRoundTripsInEachFormat) {
    test::TempDir dir;
    struct Case {
        const char* name;
        PixelFormat format;
        std::size_t profile_bytes;
    };
    // The large JPEG profile needs several APP2 markers.
    for (const Case& c :
         {Case{"a.tif", {ColorType::RGBA, 16}, 3000}, Case{"b.tif", {ColorType::L, 8}, 600},
          Case{"c.png", {ColorType::RGB, 8}, 3000}, Case{"d.png", {ColorType::LA, 16}, 600},
          Case{"e.jpg", {ColorType::RGB, 8}, 150000}, Case{"f.jpg", {ColorType::L, 8}, 600}}) {
        SCOPED_TRACE(c.name);
        WriteOptions options;
        // The flag is true for L and LA, so the profile's colour space fits the picture; libpng,
        // for one, rejects an RGB profile on a grey image. A JPEG marker has room for at most
        // 65519 bytes of profile, so the 150000 bytes of e.jpg are split over three and must be
        // joined in order.
        options.icc_profile = test::icc_profile(c.format.colour_channels() == 1, c.profile_bytes);
        write_image(dir.file(c.name), smooth_image(16, 16, c.format), options);
        EXPECT_EQ(read_image(dir.file(c.name)).icc_profile, options.icc_profile);
    }
}

TEST(CodecWrite, UnsupportedOutputNamesCreateNothing) {
    test::TempDir dir;
    const Image image = test::random_image(4, 4, PixelFormat{}, 10);
    const std::string bmp = dir.file("out.bmp");
    EXPECT_EQ(
        error_of([&] { write_image(bmp, image, WriteOptions{}); }),
        "Cannot write \"" + bmp +
            "\": unsupported output format \".bmp\" (use .tif, .tiff, .png, .jpg, .jpeg or .pdf).");
    const std::string bare = dir.file("out");
    EXPECT_EQ(
        error_of([&] { write_image(bare, image, WriteOptions{}); }),
        "Cannot write \"" + bare +
            "\": the file name has no extension (use .tif, .tiff, .png, .jpg, .jpeg or .pdf).");
    // Only the last extension counts, so out.tif.bak is refused although .tif occurs in it.
    // is_supported_output must give the same answer as the writer, since a caller may ask it
    // first.
    for (const char* name : {"out.gif", "out.tif.bak", "out.jp2", "out.TGA"}) {
        EXPECT_THROW(write_image(dir.file(name), image, WriteOptions{}), Error) << name;
        EXPECT_FALSE(is_supported_output(dir.file(name))) << name;
    }
    // One count at the end covers all six refused names above.
    EXPECT_EQ(file_count(dir.path()), 0u);
}

TEST(CodecWrite, ExtensionChoosesTheFormatWhateverItsCase) {
    test::TempDir dir;
    const Image image = test::random_image(4, 4, PixelFormat{}, 11);
    struct Case {
        const char* name;
        std::string magic;
    };
    for (const Case& c : {Case{"a.TIF", "II*"}, Case{"b.Tiff", "II*"}, Case{"c.PNG", "\x89PNG"},
                          Case{"d.JPG", "\xFF\xD8\xFF"}, Case{"e.JpEg", "\xFF\xD8\xFF"},
                          Case{"f.PDF", "%PDF-1.6"}}) {
        EXPECT_TRUE(is_supported_output(c.name)) << c.name;
        write_image(dir.file(c.name), image, WriteOptions{});
        // The expected start is compared over its own length. It is converted from a literal and
        // so must contain no zero byte, which is why the TIFF entries stop at three characters.
        EXPECT_EQ(test::read_file(dir.file(c.name)).substr(0, c.magic.size()), c.magic) << c.name;
    }
}

TEST(CodecWrite, ImpossibleImagesAreRefusedBeforeAnythingIsCreated) {
    test::TempDir dir;
    EXPECT_EQ(error_of([&] {
                  write_image(dir.file("a.tif"), Image(0, 5, PixelFormat{}), WriteOptions{});
              }),
              "Cannot write \"" + dir.file("a.tif") + "\": the image has no pixels (0 x 5).");
    const std::string wide = dir.file("wide.jpg");
    EXPECT_EQ(error_of([&] {
                  // One pixel past the limit in width, with a height of 1 so that the test image
                  // takes just 65501 bytes.
                  write_image(wide, Image(65501, 1, PixelFormat{ColorType::L, 8}), WriteOptions{});
              }),
              "Cannot write \"" + wide +
                  "\": a JPEG file holds at most 65500 x 65500 pixels; this image is 65501 x 1.");
    // A density of zero is refused even though the other one is valid, and like the cases above it
    // must fail before a file exists.
    EXPECT_THROW(
        write_image(dir.file("b.png"), Image(2, 2, PixelFormat{}), WriteOptions{0.0, 72.0, {}}),
        Error);
    EXPECT_EQ(file_count(dir.path()), 0u);
}

// The writer does not create missing parent folders; the system's reason is passed on with the
// full path.
TEST(CodecWrite, MissingFolderIsAnError) {
    test::TempDir dir;
    const std::string path = dir.file("no/such/folder/out.tif");
    EXPECT_EQ(
        error_of([&] { write_image(path, Image(2, 2, PixelFormat{}, Color{}), WriteOptions{}); }),
        "Cannot write \"" + path + "\": No such file or directory.");
}

using test::FileSizeLimit;

TEST(CodecWrite, FailedWriteKeepsTheEarlierFileAndLeavesNoTemporaryFile) {
    test::TempDir dir;
    const Image small = test::random_image(8, 8, PixelFormat{}, 12);
    // At one byte a sample, 400 x 300 pixels already make 120000 bytes per channel, and noise
    // hardly shrinks, so the file runs into the limit of 65536 bytes midway. The 8 x 8 image stays
    // far below it.
    const Image big = test::random_image(400, 300, PixelFormat{}, 13);
    for (const char* name : {"out.tif", "out.png", "out.jpg"}) {
        SCOPED_TRACE(name);
        const std::string path = dir.file(name);
        write_image(path, small, WriteOptions{});
        const std::string before = test::read_file(path);
        std::string message;
        {
            // The limit lives just inside these braces: it must be gone before the checks and
            // before the next format writes its files. The message is declared outside so that it
            // outlasts the limit.
            FileSizeLimit limit(64 * 1024);
            message = error_of([&] { write_image(path, big, WriteOptions{}); });
        }
        EXPECT_EQ(message, "Cannot write \"" + path + "\": File too large.");
        EXPECT_EQ(test::read_file(path), before);
        // With the target removed, anything still counted in the folder would be a leftover of the
        // failed write.
        fs::remove(path);
        EXPECT_EQ(file_count(dir.path()), 0u);
    }
}

TEST(CodecWrite, ReadOnlyFolderKeepsTheEarlierFile) {
    // Permission bits do not hold back root, so the refusal can only be observed as an ordinary
    // user.
    TRELMO_RUN_UNPRIVILEGED();
    test::TempDir dir;
    const std::string path = dir.file("out.tif");
    write_image(path, test::random_image(8, 8, PixelFormat{}, 14), WriteOptions{});
    const std::string before = test::read_file(path);
    // Without write permission on the folder no entry can be created or renamed in it, yet out.tif
    // itself stays writable. The expected refusal therefore shows that the writer does not
    // overwrite the old file in place.
    fs::permissions(dir.path(), fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_EQ(error_of([&] {
                  write_image(path, test::random_image(9, 9, PixelFormat{}, 15), WriteOptions{});
              }),
              "Cannot write \"" + path + "\": Permission denied.");
    // Permissions are given back before the folder is cleaned up, since deleting its entries needs
    // them. The check above is an EXPECT, so this line is reached even when the message is wrong.
    fs::permissions(dir.path(), fs::perms::owner_all);
    EXPECT_EQ(test::read_file(path), before);
    EXPECT_EQ(file_count(dir.path()), 1u);
}

TEST(TiffWrite, FileHasThePrintLayout) {
    test::TempDir dir;
    struct Case {
        PixelFormat format;
        std::uint16_t photometric;
        bool alpha;
    };
    for (const Case& c : {Case{{ColorType::L, 8}, PHOTOMETRIC_MINISBLACK, false},
                          Case{{ColorType::LA, 16}, PHOTOMETRIC_MINISBLACK, true},
                          Case{{ColorType::RGB, 8}, PHOTOMETRIC_RGB, false},
                          Case{{ColorType::RGBA, 8}, PHOTOMETRIC_RGB, true}}) {
        SCOPED_TRACE(c.format.name());
        // At least 6 MB of rows: several strips.
        const Image image(3000, 2000, c.format, white(c.format));
        const std::string path = dir.file("print.tif");
        write_image(path, image, WriteOptions{});
        const std::string head = test::read_file(path).substr(0, 4);
        EXPECT_EQ(head, std::string("II*\0", 4));  // classic TIFF, native order
        TIFF* tif = TIFFOpen(path.c_str(), "rc");  // c: strips as stored, not chopped
        ASSERT_NE(tif, nullptr);
        std::uint16_t compression = 0, photometric = 0, planar = 0, spp = 0, bits = 0;
        std::uint16_t extra_count = 0;
        std::uint16_t* extra = nullptr;
        TIFFGetField(tif, TIFFTAG_COMPRESSION, &compression);
        TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric);
        TIFFGetField(tif, TIFFTAG_PLANARCONFIG, &planar);
        TIFFGetField(tif, TIFFTAG_SAMPLESPERPIXEL, &spp);
        TIFFGetField(tif, TIFFTAG_BITSPERSAMPLE, &bits);
        // Files without alpha need not carry this tag; the defaulted call then reports a count of
        // zero. The array belongs to libtiff, so it has to be read before TIFFClose.
        TIFFGetFieldDefaulted(tif, TIFFTAG_EXTRASAMPLES, &extra_count, &extra);
        EXPECT_EQ(compression, COMPRESSION_NONE);
        EXPECT_EQ(photometric, c.photometric);
        EXPECT_EQ(planar, PLANARCONFIG_CONTIG);
        EXPECT_EQ(spp, c.format.channels());
        EXPECT_EQ(bits, c.format.bits);
        // An ASSERT, because extra[0] is read next and must exist.
        ASSERT_EQ(extra_count, c.alpha ? 1 : 0);
        if (c.alpha) {
            EXPECT_EQ(extra[0], EXTRASAMPLE_UNASSALPHA);
        }
        EXPECT_GT(TIFFNumberOfStrips(tif), 1u);
        // The bounds are 1 MiB and 8 MiB for a full strip. Even the smallest case, 8-bit grey with
        // 3000 * 2000 = 6000000 bytes, must be split, as the check above demands.
        EXPECT_GE(TIFFStripSize(tif), 1 << 20);
        EXPECT_LE(TIFFStripSize(tif), 8 << 20);
        TIFFClose(tif);
    }
}

// Classic TIFF has 32-bit offsets and cannot reach past 4 GiB. The switch is expected 64 MiB
// earlier, which leaves room for what the file holds besides the counted bytes; exactly 4 GiB - 64
// MiB is still classic, one byte more is not. The constants are 64-bit because 4 * GiB overflows
// 32 bits.
TEST(TiffWrite, BigTiffIsChosenWhenTheFileWouldPassFourGibibytes) {
    constexpr std::uint64_t GiB = std::uint64_t{1} << 30;
    constexpr std::uint64_t MiB = std::uint64_t{1} << 20;
    EXPECT_FALSE(codec::tiff_needs_bigtiff(0));
    EXPECT_FALSE(codec::tiff_needs_bigtiff(3 * GiB));
    EXPECT_FALSE(codec::tiff_needs_bigtiff(4 * GiB - 64 * MiB));
    EXPECT_TRUE(codec::tiff_needs_bigtiff(4 * GiB - 64 * MiB + 1));
    EXPECT_TRUE(codec::tiff_needs_bigtiff(4 * GiB));
    EXPECT_TRUE(codec::tiff_needs_bigtiff(7 * GiB));
}

// The arguments are the bytes in a row and the number of rows. The results follow a target of 4
// MiB, capped by the image's height and never below one row, even when a single row takes 20 MiB.
TEST(TiffWrite, StripsHoldAFewMebibytes) {
    constexpr std::size_t MiB = std::size_t{1} << 20;
    EXPECT_EQ(codec::tiff_rows_per_strip(3 * 100, 10), 10u);  // the whole small image
    EXPECT_EQ(codec::tiff_rows_per_strip(MiB, 100), 4u);
    EXPECT_EQ(codec::tiff_rows_per_strip(20 * MiB, 5), 1u);  // one row at the least
    // 29 rows of 144000 bytes make 4176000, just under the 4194304 of 4 MiB; a thirtieth would
    // pass it, so the division rounds down.
    EXPECT_EQ(codec::tiff_rows_per_strip(144000, 100000), 29u);
}

}  // namespace
}  // namespace trelmo
