// Text drawn with a real font: found through fontconfig, drawn through FreeType, read back
// from the pixels glyph by glyph.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "base/error.h"
#include "imaging/text_render.h"
#include "support/chart_reading.h"
#include "support/test_support.h"

namespace trelmo {
namespace {

// Draws short strings and judges the pixels by where the ink lies, with tolerances of a few pixels
// instead of stored pictures. sans() looks the font up on first use and shares it between the
// drawing tests; glyphs_of splits a drawn image into its separate blobs of ink. The last two tests
// make fonts of their own instead, because they need the lookup or the loading to fail.
const Font& sans() {
    static const Font font = Font::find("DejaVu Sans");
    return font;
}

std::vector<test::InkBlob> glyphs_of(const Image& text) {
    return test::ink_blobs(text, 0, 0, text.width(), text.height());
}

TEST(TextRender, FindsDejaVuSansThroughFontconfig) {
    EXPECT_NE(sans().path().find("DejaVuSans"), std::string::npos) << sans().path();
}

TEST(TextRender, DrawsEachCharacterAsItsOwnGlyphInReadingOrder) {
    struct Case {
        const char* text;
        std::size_t point;  // index of the decimal point, or npos
    };
    const Case cases[] = {
        {"60.05", 2}, {"59.8", 2}, {"123.4567", 3}, {"8", std::string::npos}, {"100.0", 3}};
    for (const Case& c : cases) {
        const Image im = sans().render(c.text, 60, 60);
        ASSERT_EQ(im.format(), (PixelFormat{ColorType::L, 8}));
        const std::vector<test::InkBlob> glyphs = glyphs_of(im);
        // From here on glyph i is taken to be character i, so a different count must stop the
        // test. This works because digits and the point are each one connected shape; a character
        // in two parts, such as "i", would break the match.
        ASSERT_EQ(glyphs.size(), std::string(c.text).size()) << c.text;
        // The image is cropped to the ink: at most a faint edge column lies beyond the
        // glyphs' dark pixels.
        EXPECT_LE(glyphs.front().left, 1u) << c.text;
        EXPECT_GE(glyphs.back().right + 1, im.width()) << c.text;
        for (std::size_t i = 0; i < glyphs.size(); ++i) {
            const test::InkBlob& g = glyphs[i];
            // With npos as the point this is never true, so every glyph of "8" is held to the
            // height of a digit.
            if (i == c.point) {
                // A small dot sitting on the baseline, with the digits' bottoms.
                EXPECT_LT(g.bottom - g.top, im.height() / 4) << c.text;
                EXPECT_GE(g.bottom + 2, glyphs[0].bottom) << c.text;
            } else {
                // Digits are as tall as the text, give or take their round overshoot.
                EXPECT_GE(g.bottom - g.top + 3, im.height()) << c.text << " glyph " << i;
            }
            // The first glyph has no left neighbour, and i - 1 would wrap around at 0.
            if (i > 0) {
                EXPECT_GT(g.left, glyphs[i - 1].left) << c.text;
            }
        }
    }
}

TEST(TextRender, HeightAndWidthFollowTheEmSquare) {
    // The em width comes before the em height: the second image changes only the height, the third
    // only the width, and the other dimension has to stay as it was.
    const Image base = sans().render("60.05", 50, 50);
    const Image taller = sans().render("60.05", 50, 100);
    const Image wider = sans().render("60.05", 100, 50);
    // Digits of DejaVu Sans stand about three quarters of an em tall.
    EXPECT_NEAR(static_cast<double>(base.height()), 0.75 * 50, 3.0);
    // Heights are whole pixels, so doubling the base also doubles its rounding error; the
    // tolerance allows for that.
    EXPECT_NEAR(static_cast<double>(taller.height()), 2.0 * static_cast<double>(base.height()),
                2.0);
    EXPECT_NEAR(static_cast<double>(taller.width()), static_cast<double>(base.width()), 2.0);
    EXPECT_NEAR(static_cast<double>(wider.width()), 2.0 * static_cast<double>(base.width()), 3.0);
    EXPECT_NEAR(static_cast<double>(wider.height()), static_cast<double>(base.height()), 1.0);
}

TEST(TextRender, InkIsBlackInsideTheStrokesAndWhiteAround) {
    const Image im = sans().render("0", 80, 80);
    std::size_t black = 0;
    for (std::size_t y = 0; y < im.height(); ++y) {
        for (std::size_t x = 0; x < im.width(); ++x) {
            // The image has one byte per pixel, so x indexes it directly. Only full black counts,
            // which leaves out the grey edge pixels of smoothed strokes.
            black += im.row(y)[x] == 0 ? 1 : 0;
        }
    }
    EXPECT_GT(black, 100u);
    // The counter of the zero is white.
    EXPECT_EQ(im.row(im.height() / 2)[im.width() / 2], 255);
}

TEST(TextRender, DrawsUtf8BeyondAscii) {
    // An em dash is wider than a hyphen, and a letter with an accent taller than without.
    EXPECT_GT(sans().render("\xe2\x80\x94", 40, 40).width(), sans().render("-", 40, 40).width());
    EXPECT_GT(sans().render("\xc3\xa9", 40, 40).height(), sans().render("e", 40, 40).height());
}

TEST(TextRender, TextWithoutInkIsEmpty) {
    // Spaces move the pen but leave no ink, so cropping to the ink leaves nothing. The result is
    // an empty image, not an error.
    EXPECT_TRUE(sans().render("", 40, 40).empty());
    EXPECT_TRUE(sans().render("   ", 40, 40).empty());
}

TEST(TextRender, RefusesWhatItCannotDraw) {
    EXPECT_EQ(test::error_of([] { sans().render("6\xc3", 40, 40); }),
              "Cannot draw the byte 195: the text is not UTF-8.");
    EXPECT_EQ(test::error_of([] { sans().render("6\xc3(", 40, 40); }),
              "Cannot draw the byte 195: the text is not UTF-8.");
    EXPECT_EQ(test::error_of([] { sans().render("6\n0", 40, 40); }),
              "Cannot draw the character code 10: control characters are not drawn.");
    EXPECT_NE(test::error_of([] { sans().render("60", 0, 40); }).find("cannot be drawn at a size"),
              std::string::npos);
    EXPECT_NE(test::error_of([] { sans().render("60", 40, -1); }).find("cannot be drawn at a size"),
              std::string::npos);
}

TEST(TextRender, AFontFileThatCannotBeLoadedIsNamed) {
    test::TempDir dir;
    const std::string missing = dir.file("missing.ttf");
    EXPECT_NE(test::error_of([&] { Font f(missing); }).find("Cannot load the font \"" + missing),
              std::string::npos);
    const std::string junk = dir.file("junk.ttf");
    test::write_file(junk, "not a font at all");
    EXPECT_NE(test::error_of([&] { Font f(junk); }).find("Cannot load the font \"" + junk),
              std::string::npos);
}

TEST(TextRender, NoFontKnownToFontconfigIsAClearError) {
    test::TempDir dir;
    const std::string conf = dir.file("fonts.conf");
    // This configuration lists no font folder, so no font can be found, and it keeps the cache
    // inside the temporary folder.
    test::write_file(conf,
                     "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n"
                     "<fontconfig><cachedir>" +
                         dir.file("cache") + "</cachedir></fontconfig>\n");
    const char* old = std::getenv("FONTCONFIG_FILE");
    // The text is copied because the pointer from getenv may no longer be valid after setenv.
    const std::string saved = old != nullptr ? old : "";
    setenv("FONTCONFIG_FILE", conf.c_str(), 1);
    // Earlier tests in the same process may have used fontconfig already, so the error appears
    // only if find takes up the changed variable on this call.
    const std::string message = test::error_of([] { Font::find("DejaVu Sans"); });
    // The variable is process-wide, so it is put back for later tests. An unset variable is
    // removed again, not set to an empty text.
    if (old != nullptr) {
        setenv("FONTCONFIG_FILE", saved.c_str(), 1);
    } else {
        unsetenv("FONTCONFIG_FILE");
    }
    EXPECT_EQ(message,
              "No font was found for \"DejaVu Sans\": fontconfig knows no font file (on Debian, "
              "install fonts-dejavu-core).");
}

}  // namespace
}  // namespace trelmo
