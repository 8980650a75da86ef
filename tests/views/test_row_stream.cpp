// The rows of a picture as the view maker takes them: for every orientation the bytes of the
// whole upright image that read_image gives, a turned picture laid out on disk in tiles
// (pictures whose sides are no multiples of a tile, CMYK, 16 bits and CIE L*a*b* among them),
// nothing left behind in its folder.
#include "views/row_stream.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <tiffio.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "imaging/codecs/codec.h"
#include "support/pixel_test_util.h"
#include "support/test_support.h"

namespace trelmo {
namespace {

void set_orientation(const std::string& path, int orientation) {
    TIFF* t = TIFFOpen(path.c_str(), "r+");
    ASSERT_NE(t, nullptr);
    TIFFSetField(t, TIFFTAG_ORIENTATION, orientation);
    TIFFRewriteDirectory(t);
    TIFFClose(t);
}

void write_lab(const std::string& path, const Image& samples) {
    TIFF* t = TIFFOpen(path.c_str(), "w");
    ASSERT_NE(t, nullptr);
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, static_cast<std::uint32_t>(samples.width()));
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, static_cast<std::uint32_t>(samples.height()));
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_CIELAB);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, 16);
    for (std::uint32_t y = 0; y < samples.height(); ++y) {
        TIFFWriteScanline(t, const_cast<std::uint8_t*>(samples.row(y)), y, 0);
    }
    TIFFClose(t);
}

TEST(RowStream, EveryOrientationGivesTheRowsOfTheWholeUprightImage) {
    struct Case {
        const char* kind;
        PixelFormat format;
        std::size_t width, height;
    };
    const Case cases[] = {
        {"rgb", test::kRGB8, 70, 150},
        {"grey16", test::kL16, 129, 65},
        {"cmyk", PixelFormat{ColorType::CMYK, 8}, 64, 3},
        {"lab", test::kRGB8, 90, 77},
    };
    for (const Case& c : cases) {
        for (int orientation = 1; orientation <= 9; ++orientation) {
            SCOPED_TRACE(std::string(c.kind) + " orientation " + std::to_string(orientation));
            test::TempDir dir;
            const std::string path = dir.file("picture.tif");
            const Image stored = test::random_image(c.width, c.height, c.format, 5);
            if (std::string(c.kind) == "lab") {
                write_lab(path, stored);
            } else {
                write_image(path, stored, WriteOptions{});
            }
            set_orientation(path, orientation);
            const DecodedImage whole = read_image(path);
            const std::string spill = dir.file("spill");
            std::filesystem::create_directory(spill);
            RowStream rows(path, 4, spill);
            ASSERT_EQ(rows.width(), whole.image.width());
            ASSERT_EQ(rows.height(), whole.image.height());
            EXPECT_EQ(rows.format(), whole.image.format());
            EXPECT_EQ(rows.icc_profile(), whole.icc_profile);
            std::vector<std::uint8_t> row(rows.row_bytes() * 3);
            for (std::size_t y = 0; y < rows.height(); y += 3) {
                const std::size_t n = std::min<std::size_t>(3, rows.height() - y);
                rows.read(n, row.data());
                for (std::size_t r = 0; r < n; ++r) {
                    ASSERT_EQ(std::memcmp(row.data() + r * rows.row_bytes(), whole.image.row(y + r),
                                          rows.row_bytes()),
                              0)
                        << "row " << y + r;
                }
            }
            EXPECT_TRUE(test::names_in(spill).empty());
        }
    }
}

std::size_t threads_of_this_process() {
    return test::names_in("/proc/self/task").size();
}

TEST(RowStream, StreamsBeyondTheCoresDecodeWithoutThreadsOfTheirOwn) {
    // Three streams per core open at once (layers with their maps): no more decoder threads
    // than cores; the streams beyond them lay their files out on disk, with the same rows.
    test::TempDir dir;
    const Image picture = test::random_image(50, 40, test::kRGB8, 9);
    write_image(dir.file("layer.png"), picture, WriteOptions{});
    const std::size_t cores = std::max(2u, std::thread::hardware_concurrency());
    const std::size_t before = threads_of_this_process();
    std::vector<std::unique_ptr<RowStream>> streams;
    for (std::size_t i = 0; i < 3 * cores; ++i) {
        streams.push_back(std::make_unique<RowStream>(dir.file("layer.png"), 4, dir.path()));
    }
    EXPECT_LE(threads_of_this_process(), before + cores);
    std::vector<std::uint8_t> row(picture.row_bytes());
    for (auto& stream : streams) {
        for (std::size_t y = 0; y < picture.height(); ++y) {
            stream->read(1, row.data());
            ASSERT_EQ(std::memcmp(row.data(), picture.row(y), row.size()), 0) << y;
        }
    }
    streams.clear();
    EXPECT_EQ(test::names_in(dir.path()), (std::vector<std::string>{"layer.png"}));
}

TEST(RowStream, AStreamWhoseThreadTheSystemRefusesReadsWithoutOne) {
    // No thread may be started (a limit of one process for the user): the stream reads its
    // file on this thread, laid out on disk, with the same rows.
    TRELMO_RUN_UNPRIVILEGED();
    test::TempDir dir;
    const Image picture = test::random_image(30, 20, test::kRGB8, 10);
    write_image(dir.file("picture.png"), picture, WriteOptions{});
    rlimit before{};
    ASSERT_EQ(::getrlimit(RLIMIT_NPROC, &before), 0);
    rlimit none = before;
    none.rlim_cur = 1;
    ASSERT_EQ(::setrlimit(RLIMIT_NPROC, &none), 0);
    std::unique_ptr<RowStream> stream;
    std::string failure;
    try {
        stream = std::make_unique<RowStream>(dir.file("picture.png"), 4, dir.path());
    } catch (const std::exception& e) {
        failure = e.what();
    }
    ::setrlimit(RLIMIT_NPROC, &before);
    ASSERT_TRUE(failure.empty()) << failure;
    std::vector<std::uint8_t> row(picture.row_bytes());
    for (std::size_t y = 0; y < picture.height(); ++y) {
        stream->read(1, row.data());
        ASSERT_EQ(std::memcmp(row.data(), picture.row(y), row.size()), 0) << y;
    }
}

}  // namespace
}  // namespace trelmo
