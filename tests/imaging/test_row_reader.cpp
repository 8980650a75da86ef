// Reading an image file row by row gives the rows read_image gives, for the print layouts
// read a strip at a time and for the files decoded whole; a damaged file is refused with the
// file's name, and nothing is handed over for a file that is no image.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/error.h"
#include "imaging/codecs/codec.h"
#include "imaging/codecs/row_reader.h"
#include "support/pixel_test_util.h"
#include "support/test_support.h"

namespace trelmo {
namespace {

Image read_by_rows(const std::string& path) {
    Image out;
    read_image_rows(
        path, RowSink{[&](std::size_t w, std::size_t h, PixelFormat f) { out = Image(w, h, f); },
                      [&](std::size_t y, const std::uint8_t* row) {
                          std::copy_n(row, out.row_bytes(), out.row(y));
                      }});
    return out;
}

TEST(RowReader, GivesTheRowsOfTheWholeImageReader) {
    test::TempDir dir;
    const PixelFormat cmyk{ColorType::CMYK, 8};
    struct Case {
        PixelFormat format;
        const char* name;
    };
    const Case cases[] = {
        {test::kRGB8, "rgb.tif"}, {test::kL8, "grey.tif"},    {test::kRGB16, "rgb16.tif"},
        {cmyk, "cmyk.tif"},       {test::kRGBA8, "rgba.tif"},  // alpha: decoded whole
        {test::kLA8, "la.png"},   {test::kRGB8, "rgb.jpg"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file(c.name);
        // Tall enough for several strips of the TIFF writer.
        write_image(path, test::random_image(1500, 1200, c.format, 7), WriteOptions{});
        const Image whole = read_image(path).image;
        EXPECT_EQ(read_by_rows(path), whole);
    }
}

TEST(RowReader, DamagedAndForeignFilesAreRefused) {
    test::TempDir dir;
    const std::string path = dir.file("print.tif");
    write_image(path, test::random_image(800, 1500, test::kRGB8, 3), WriteOptions{});
    const std::string bytes = test::read_file(path);
    struct Case {
        const char* what;
        std::string content;
        const char* expected;
    };
    const Case cases[] = {
        {"a file cut in half", bytes.substr(0, bytes.size() / 2), "truncated"},
        {"no image at all", "just some text", "Cannot read image"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string bad = dir.file("bad.tif");
        test::write_file(bad, c.content);
        const std::string msg = test::error_of([&] { read_by_rows(bad); });
        EXPECT_NE(msg.find(c.expected), std::string::npos) << msg;
        EXPECT_NE(msg.find(bad), std::string::npos) << msg;
    }
    const std::string missing = test::error_of([&] { read_by_rows(dir.file("none.tif")); });
    EXPECT_NE(missing.find("none.tif"), std::string::npos) << missing;
}

}  // namespace
}  // namespace trelmo
