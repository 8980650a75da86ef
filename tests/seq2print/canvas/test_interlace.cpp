// The Interlace canvas: geometry, background stripes, picture placement, the too-long error
// and absurd sizes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/error.h"
#include "seq2print/canvas/interlace.h"
#include "seq2print/canvas/seqp.h"
#include "seq2print/canvas/strip_interlace.h"
#include "support/pixel_test_util.h"
#include "support/test_support.h"

namespace trelmo {
namespace {

using test::kRGB8;

// The worked example: hppi 600, vppi 100, lpic 40, fw 20, fh 10, marginh 2, nsteps 7.
Interlace worked(const std::string& tpos, std::int64_t nim, Prompt& prompt) {
    // The frame height 10 comes before the width 20. 20 mm at 40 lenses per inch is 31.5, taken as
    // 31 cells; at 100 rows per inch the height gives 39 rows and each margin 8.
    return Interlace(40, nim, kRGB8, 10, 20, 2, 600, 100, tpos, 7, prompt);
}

// Solid images of one colour that appears nowhere in the background.
std::vector<Image> solid_picture(std::size_t cells, std::size_t rows, std::int64_t nim) {
    // An image is one column wide per cell, and the nim images share one colour, so the interlaced
    // picture is a solid block. This shows where the picture lies but not the order of its strips.
    return std::vector<Image>(static_cast<std::size_t>(nim),
                              Image(cells, rows, kRGB8, Color{200, 10, 30, 0}));
}

bool is_picture(const Image& im, std::size_t x, std::size_t y) {
    return test::pixel_at(im, x, y) == std::vector<int>{200, 10, 30};
}

// Columns and rows of the canvas that the picture covers: [first, last] each.
struct Extent {
    // -1 means that no picture pixel was found, which no expected offset can match.
    std::int64_t first_col = -1, last_col = -1, first_row = -1, last_row = -1;
};

Extent picture_extent(const Image& im) {
    Extent e;
    for (std::size_t y = 0; y < im.height(); ++y) {
        for (std::size_t x = 0; x < im.width(); ++x) {
            if (is_picture(im, x, y)) {
                const auto xi = static_cast<std::int64_t>(x);
                const auto yi = static_cast<std::int64_t>(y);
                // x starts again on each row, so the columns need a true minimum and maximum. Rows
                // are visited in rising order, so the first hit fixes first_row and the latest one
                // can simply overwrite last_row.
                if (e.first_col < 0 || xi < e.first_col)
                    e.first_col = xi;
                if (xi > e.last_col)
                    e.last_col = xi;
                if (e.first_row < 0)
                    e.first_row = yi;
                e.last_row = yi;
            }
        }
    }
    return e;
}

TEST(InterlaceGeometry, WorkedExampleForEveryPositionCode) {
    struct Case {
        std::string tpos;
        std::int64_t canvas_ncells;
        std::size_t width;
        std::int64_t inter_offset;
    };
    // The code sets how many target widths of 7 cells join the 31 of the frame: none for "int",
    // one for "ec", two for "ext". The offset is the left band plus half the free width, (31 - 21)
    // * 12 / 2 = 60, so "ec" gives 42 + 60 and "ext" 84 + 60. An unknown code gets the width of
    // "ext" but no left band.
    const std::vector<Case> cases = {
        {"int", 31, 372, 60}, {"ec", 38, 456, 102}, {"ext", 45, 540, 144}, {"XY", 45, 540, 60}};
    for (const Case& c : cases) {
        test::ScriptedPrompt prompt;
        Interlace inter = worked(c.tpos, 6, prompt);
        // The picture's width in cells stays 0 until interlace() places a sequence; the other
        // geometry is settled by the constructor.
        EXPECT_EQ(inter.int_ncells, 0) << c.tpos;
        EXPECT_EQ(inter.nim, 6);
        EXPECT_EQ(inter.cpw, 2);
        EXPECT_EQ(inter.cs, 12.0);
        EXPECT_EQ(inter.tpatw, 84);
        EXPECT_EQ(inter.nsteps, 7);
        EXPECT_EQ(inter.frame_ncells, 31);
        EXPECT_EQ(inter.framehp, 39);
        EXPECT_EQ(inter.marginvp, 8);
        EXPECT_EQ(inter.canvas_heightp, 55);
        EXPECT_EQ(inter.print_den, 600.0);
        EXPECT_EQ(inter.lpic, 40.0);
        EXPECT_EQ(inter.marginv, 2.0);
        EXPECT_EQ(inter.tpos, c.tpos);
        EXPECT_EQ(inter.canvas_ncells, c.canvas_ncells) << c.tpos;
        EXPECT_EQ(inter.im.width(), c.width) << c.tpos;
        EXPECT_EQ(inter.im.height(), 55u);
        EXPECT_EQ(inter.im.format(), kRGB8);

        // The fitted picture of the sequence reader's example: 21 cells x 39 rows.
        inter.interlace(solid_picture(21, 39, 6));
        EXPECT_EQ(inter.int_ncells, 21);
        const Extent e = picture_extent(inter.im);
        EXPECT_EQ(e.first_col, c.inter_offset) << c.tpos;
        EXPECT_EQ(e.last_col, c.inter_offset + 21 * 12 - 1) << c.tpos;
        EXPECT_EQ(e.first_row, 8) << c.tpos;
        EXPECT_EQ(e.last_row, 8 + 39 - 1) << c.tpos;
        EXPECT_TRUE(prompt.errors.empty());
    }
}

TEST(InterlaceGeometry, PictureOffsetsOfTheVariants) {
    struct Case {
        std::string tpos;
        std::int64_t nim;
        std::size_t cells, rows;
        std::int64_t first_col, first_row;
    };
    // The left band and the centring margin are halved separately, each rounded down. With "ec"
    // and five images both are 105 / 2 = 52, which gives 104; halving their sum of 210 once would
    // give 105. Vertically the margin of 8 rows is added to the rounded half: 8 + 6 = 14.
    const std::vector<Case> cases = {
        {"int", 6, 24, 39, 42, 8},  // 7 x 12 / 2: three and a half cells
        {"int", 6, 31, 26, 0, 14},  // full width; 6.5 rows rounds to 6
        {"ext", 6, 31, 39, 84, 8},  // full width in "ext" starts at tpatw
        {"int", 5, 24, 39, 52, 8},  // cs 15: 105 / 2 rounded down
        {"ec", 5, 24, 39, 104, 8},  // margin 105 / 2 = 52, plus 52
        {"ec", 5, 31, 39, 52, 8},   // odd tpatw 105: left band 52
        {"XY", 5, 24, 39, 52, 8},   // unknown code places as "int"
    };
    for (const Case& c : cases) {
        test::ScriptedPrompt prompt;
        Interlace inter = worked(c.tpos, c.nim, prompt);
        inter.interlace(solid_picture(c.cells, c.rows, c.nim));
        const Extent e = picture_extent(inter.im);
        EXPECT_EQ(e.first_col, c.first_col) << c.tpos << " nim " << c.nim << " " << c.cells;
        EXPECT_EQ(e.first_row, c.first_row) << c.tpos << " nim " << c.nim << " " << c.rows;
        // whole_cs() gives the cell size as an integer, which exists here because the canvas has
        // not been calibrated.
        EXPECT_EQ(e.last_col - e.first_col + 1,
                  static_cast<std::int64_t>(c.cells) * inter.whole_cs());
    }
}

TEST(InterlaceGeometry, ExtOrUnknownCanvasOfFiveImagesIsAsWideAsTwoTargetsMore) {
    test::ScriptedPrompt prompt;
    const Interlace ec = worked("ec", 5, prompt);
    EXPECT_EQ(ec.cpw, 3);
    EXPECT_EQ(ec.cs, 15.0);
    EXPECT_EQ(ec.tpatw, 105);
    // "ec" adds one target width in total, 7 cells, and the canvas stays a whole number of cells.
    // As 105 is odd, the band left of the frame is 52 pixels and the right one 53.
    EXPECT_EQ(ec.im.width(), (31u + 7u) * 15u);
}

TEST(InterlaceGeometry, VerticalCentringRoundsHalvesToEven) {
    // Margins 0: the frame is 39 rows; differences 11, 13, 9, 7 give 6, 6, 4, 4.
    const std::vector<std::pair<std::size_t, std::int64_t>> cases = {
        {28, 6}, {26, 6}, {30, 4}, {32, 4}, {39, 0}};
    for (const auto& [rows, offset] : cases) {
        test::ScriptedPrompt prompt;
        // With no margin the first picture row is the centring offset itself. The row counts tell
        // the rounding rules apart: halves rounded up would give 6, 7, 5, 4 and halves rounded
        // down 5, 6, 4, 3.
        Interlace inter(40, 6, kRGB8, 10, 20, 0, 600, 100, "int", 7, prompt);
        EXPECT_EQ(inter.im.height(), 39u);
        inter.interlace(solid_picture(31, rows, 6));
        EXPECT_EQ(picture_extent(inter.im).first_row, offset) << rows;
    }
}

TEST(InterlaceGeometry, ThePictureCannotBePlacedAfterCalibration) {
    test::ScriptedPrompt prompt;
    Interlace inter = worked("int", 6, prompt);
    // Setting cs by hand has the effect that matters here of a calibration: the cell is no longer
    // a whole number of pixels, so strips of whole pixels cannot fill it.
    inter.cs = 11.5;
    EXPECT_THROW(inter.interlace(solid_picture(21, 39, 6)), Error);
    EXPECT_THROW(inter.interlace({}), Error);
}

TEST(InterlaceBackground, StripePatternOfEveryCellForOneToTwelveImages) {
    // Entry nim - 1 holds one letter per image, in strip order within a cell. The patterns are
    // symmetric, with black in the middle, except "BW": two images have no middle, so they take
    // the "edge" colouring.
    const std::vector<std::string> patterns = {
        "B",       "BW",       "WBW",       "WBBW",       "WBBBW",       "WWBBWW",
        "WWBBBWW", "WWBBBBWW", "WWBBBBBWW", "WWWBBBBWWW", "WWWBBBBBWWW", "WWWBBBBBBWWW"};
    for (std::int64_t nim = 1; nim <= 12; ++nim) {
        for (std::int64_t cpw : {1, 2, 3}) {
            test::ScriptedPrompt prompt;
            // hppi = lpic * nim * cpw gives exactly this strip width.
            const double hppi = 40.0 * static_cast<double>(nim * cpw);
            const Interlace inter(40, nim, kRGB8, 10, 20, 1, hppi, 100, "ext", 7, prompt);
            ASSERT_EQ(inter.cpw, cpw);
            const std::string& pattern = patterns[static_cast<std::size_t>(nim - 1)];
            std::string expected;
            // The expected row repeats the pattern over the full canvas, so it also checks that
            // the stripes start with a whole cell at column 0 and end with one. With four images
            // and cpw 2, a cell reads "WWBBBBWW".
            for (std::int64_t cell = 0; cell < inter.canvas_ncells; ++cell) {
                for (char c : pattern) {
                    expected.append(static_cast<std::size_t>(cpw), c);
                }
            }
            for (std::size_t y = 0; y < inter.im.height(); ++y) {
                ASSERT_EQ(test::row_letters(inter.im, y), expected)
                    << "nim " << nim << " cpw " << cpw << " row " << y;
            }
        }
    }
}

TEST(InterlaceBackground, EqualsTheFullHeightBackgroundSequenceLaidByTheStripFunction) {
    for (PixelFormat f : test::all_formats()) {
        for (std::int64_t nim : {1, 2, 3, 6}) {
            test::ScriptedPrompt prompt;
            const Interlace inter(40, nim, f, 10, 20, 2, 600, 100, "ec", 7, prompt);
            // One background image per view, one column per canvas cell and as tall as the canvas.
            // A pair needs "edge", because "center" would make both of its images white.
            const seqp bg(f, nim == 2 ? "edge" : "center", nim, inter.canvas_ncells,
                          inter.canvas_heightp);
            // The fill colour is neither black nor white, so a pixel that the strips fail to cover
            // would break the equality.
            Image expected(inter.im.width(), inter.im.height(), f, Color{1, 2, 3, 4});
            interlace(expected, bg.im, inter.cpw, 0, 0);
            EXPECT_EQ(inter.im, expected) << f.name() << " nim " << nim;
        }
    }
}

TEST(InterlaceBackground, ZeroMarginsGiveACanvasAsTallAsTheFrame) {
    test::ScriptedPrompt prompt;
    // A margin a hair below zero, as rounding in a calculation may leave, counts as no margin: it
    // rounds to 0 rows, and the height is the frame's 39.
    const Interlace inter(40, 3, kRGB8, 10, 20, -1e-10, 600, 100, "int", 7, prompt);
    EXPECT_EQ(inter.marginvp, 0);
    EXPECT_EQ(inter.im.height(), 39u);
}

TEST(InterlaceStripWidth, HalvesGoToTheEvenNeighbour) {
    struct Case {
        double printden, lpic;
        std::int64_t nim, cpw;
    };
    // The strip width is printden / (lpic * nim) rounded to the nearest whole number. At 600 and
    // 40, 29 images are the most that still get one pixel each; 30 give exactly 0.5, and that tie
    // goes to 0.
    const std::vector<Case> cases = {
        {600, 40, 6, 2},   // 2.5
        {700, 40, 5, 4},   // 3.5
        {600, 40, 2, 8},   // 7.5
        {600, 40, 29, 1},  // 0.517
        {600, 40, 30, 0},  // 0.5
        {600, 40, 31, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(strip_width(c.printden, c.lpic, c.nim), c.cpw) << c.nim;
        test::ScriptedPrompt prompt;
        // A strip width of 0 allows no canvas: the constructor would end the run with EndRequest,
        // so these cases check strip_width() alone.
        if (c.cpw >= 1) {
            const Interlace inter(c.lpic, c.nim, kRGB8, 10, 20, 2, c.printden, 100, "ext", 7,
                                  prompt);
            EXPECT_EQ(inter.cpw, c.cpw);
            EXPECT_EQ(inter.cs, static_cast<double>(c.cpw * c.nim));
            EXPECT_TRUE(prompt.errors.empty());
        }
    }
}

// The user is told through the prompt, and then EndRequest carries the same text up to the caller.
// A caller that printed it again would show the message twice. 30 images sit exactly on the tie
// that rounds to 0.
TEST(InterlaceStripWidth, SequenceTooLongShowsTheErrorOnceAndEnds) {
    for (std::int64_t nim : {30, 31, 1000}) {
        test::ScriptedPrompt prompt;
        try {
            Interlace inter(40, nim, kRGB8, 10, 20, 2, 600, 100, "ext", 7, prompt);
            FAIL() << "a sequence of " << nim << " images was accepted";
        } catch (const EndRequest& e) {
            EXPECT_EQ(std::string(e.what()),
                      "Sequence too long for the specified printing pixel density.");
        }
        // This has to be an ASSERT, since the next lines index the first entry.
        ASSERT_EQ(prompt.errors.size(), 1u);
        EXPECT_EQ(prompt.errors[0].first, "Error");
        EXPECT_EQ(prompt.errors[0].second,
                  "Sequence too long for the specified printing pixel density.");
        EXPECT_TRUE(prompt.questions.empty());
    }
}

// Under AddressSanitizer an allocation beyond its limit aborts instead of failing, so the
// cases that reach the allocator run in ordinary builds only.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAllocationsMayFail = false;
#else
constexpr bool kAllocationsMayFail = true;
#endif

TEST(InterlaceSizes, AbsurdCanvasesAreErrorsNotCrashes) {
    struct Case {
        const char* what;
        double fw, fh, marginh;
        bool reaches_allocator;
    };
    // The sizes fail at different stages. A width of 1e12 mm gives about 1.9e13 pixels per row,
    // which fits 64 bits but no memory. 1e18 mm gives about 1.6e18 cells, which still fit until
    // they are multiplied by 12 pixels. The margins give about 7.9e18 rows, which overflow once
    // multiplied by the width.
    const std::vector<Case> cases = {
        {"width beyond memory", 1e12, 10, 2, true},
        {"width overflowing 64 bits", 1e18, 10, 2, false},
        {"width beyond any pixel count", 1e300, 10, 2, false},
        {"height beyond memory", 20, 1e14, 2, true},
        {"margins overflowing 64 bits", 20, 10, 1e18, false},
    };
    for (const Case& c : cases) {
        if (c.reaches_allocator && !kAllocationsMayFail) {
            continue;
        }
        test::ScriptedPrompt prompt;
        try {
            Interlace inter(40, 6, kRGB8, c.fh, c.fw, c.marginh, 600, 100, "ext", 7, prompt);
            FAIL() << c.what << ": a canvas of " << inter.im.width() << " x " << inter.im.height()
                   << " was made";
        } catch (const EndRequest&) {
            FAIL() << c.what << ": ended as if the sequence were too long";
        } catch (const Error& e) {
            EXPECT_FALSE(std::string(e.what()).empty()) << c.what;
        }
        // A canvas that cannot be made is reported by the exception alone. An entry here would
        // mean that the too-long message was shown for the wrong reason.
        EXPECT_TRUE(prompt.errors.empty()) << c.what;
    }
}

TEST(InterlaceSizes, CanvasErrorNamesItsSize) {
    test::ScriptedPrompt prompt;
    // The two widths reach the message by different routes, an overflow found in the arithmetic
    // and a failed allocation, and both must name the size. Where allocations may not fail, the
    // first width is simply tried twice.
    for (double fw : {1e18, kAllocationsMayFail ? 1e12 : 1e18}) {
        try {
            Interlace inter(40, 6, kRGB8, 10, fw, 2, 600, 100, "int", 7, prompt);
            FAIL() << fw;
        } catch (const Error& e) {
            const std::string m = e.what();
            // rfind with position 0 tests for a prefix. The cell count that follows depends on fw
            // and is left unchecked; 12 pixels and 55 rows (39 + 2 * 8) are the same for both
            // widths.
            EXPECT_EQ(m.rfind("The print canvas of ", 0), 0u) << m;
            EXPECT_NE(m.find(" cells of 12 pixels by 55 rows cannot be created: "),
                      std::string::npos)
                << m;
        }
    }
}

TEST(Seqp, ColourRulesAndTheirTies) {
    // "edge": first half black, the middle of an odd count too.
    const std::vector<std::pair<std::int64_t, std::string>> edge = {
        {1, "B"}, {2, "BW"}, {3, "BBW"}, {4, "BBWW"}, {5, "BBBWW"}};
    for (const auto& [n, pattern] : edge) {
        // The last two arguments are the number of cells and the height, so each image is 2
        // columns by 3 rows. Reading pixel (1, 2), the far corner, shows that the fill reaches the
        // end.
        const seqp s(kRGB8, "edge", n, 2, 3);
        ASSERT_EQ(s.im.size(), static_cast<std::size_t>(n));
        std::string got;
        for (const Image& im : s.im) {
            EXPECT_EQ(im.width(), 2u);
            EXPECT_EQ(im.height(), 3u);
            got += test::letter_at(im, 1, 2);
        }
        EXPECT_EQ(got, pattern) << n;
    }
    // "center" of two images would be all white: the canvas uses "edge" for a pair.
    const seqp pair(kRGB8, "center", 2, 1, 1);
    // This is why the canvas cannot use "center" for two images: both come out white, and the
    // stripes that mark the cells would vanish.
    EXPECT_EQ(test::letter_at(pair.im[0], 0, 0), 'W');
    EXPECT_EQ(test::letter_at(pair.im[1], 0, 0), 'W');
    EXPECT_EQ(pair.geo, "center");
    EXPECT_EQ(pair.ncells, 1);
    EXPECT_EQ(pair.height, 1);
    EXPECT_THROW(seqp(kRGB8, "middle", 3, 1, 1), Error);
}

}  // namespace
}  // namespace trelmo
