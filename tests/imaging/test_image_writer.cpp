// Row-by-row writing against writing the whole image: the same bytes in every format, however
// the rows are handed over, and no file when the rows do not add up.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/error.h"
#include "imaging/codecs/codec.h"
#include "support/test_support.h"

namespace trelmo {
namespace {

TEST(ImageWriter, RowsInAnyChunksGiveTheBytesOfTheWholeImage) {
    // 16-bit RGBA rows of 5.6 kB: about 750 rows per 4 MiB TIFF strip, so 1700 rows make
    // three strips, and chunks of 333 rows straddle the strip boundaries.
    const Image im = test::random_image(701, 1700, PixelFormat{ColorType::RGBA, 16}, 9);
    const Image small = test::random_image(33, 21, PixelFormat{ColorType::L, 8}, 10);
    WriteOptions options{300, 150, {1, 2, 3}};
    test::TempDir dir;
    for (const std::string ext : {".tif", ".png", ".jpg"}) {
        for (const Image* source : {&small, &im}) {
            const std::string whole = dir.file("whole" + ext);
            write_image(whole, *source, options);
            for (std::size_t chunk : {std::size_t{1}, std::size_t{7}, std::size_t{333}}) {
                const std::string rows = dir.file("rows" + ext);
                auto writer = open_image_writer(rows, source->width(), source->height(),
                                                source->format(), options);
                for (std::size_t y = 0; y < source->height(); y += chunk) {
                    const std::size_t n = std::min(chunk, source->height() - y);
                    writer->write_rows(source->row(y), n, source->row_bytes());
                }
                writer->finish();
                ASSERT_TRUE(test::read_file(rows) == test::read_file(whole))
                    << ext << " " << source->width() << " wide, chunks of " << chunk;
            }
        }
    }
}

TEST(ImageWriter, TooFewOrTooManyRowsAreAnErrorAndLeaveNoFile) {
    const Image im = test::random_image(10, 6, PixelFormat{ColorType::RGB, 8}, 3);
    test::TempDir dir;
    for (const std::string ext : {".tif", ".png", ".jpg"}) {
        const std::string path = dir.file("p" + ext);
        {
            auto writer = open_image_writer(path, 10, 6, im.format(), WriteOptions{});
            writer->write_rows(im.data(), 4, im.row_bytes());
            EXPECT_EQ(test::error_of([&] { writer->finish(); }),
                      "Cannot write \"" + path + "\": only 4 of its 6 rows were written.");
            EXPECT_EQ(test::error_of([&] { writer->write_rows(im.data(), 3, im.row_bytes()); }),
                      "Cannot write \"" + path + "\": more rows were given than the image's 6.");
        }
        EXPECT_TRUE(test::names_in(dir.path()).empty()) << ext;
    }
    EXPECT_THROW(open_image_writer(dir.file("p.gif"), 10, 6, im.format(), WriteOptions{}), Error);
    EXPECT_THROW(open_image_writer(dir.file("p.tif"), 0, 6, im.format(), WriteOptions{}), Error);
    EXPECT_TRUE(test::names_in(dir.path()).empty());
}

}  // namespace
}  // namespace trelmo
