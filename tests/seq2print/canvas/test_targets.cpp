// Alignment targets: the hairline sequence, the calibrated target with its centre marks, and
// the positions of the three copies on the canvas.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "imaging/image_ops.h"
#include "seq2print/calibration/calibrate.h"
#include "seq2print/canvas/interlace.h"
#include "seq2print/canvas/strip_interlace.h"
#include "seq2print/canvas/targets.h"
#include "support/pixel_test_util.h"
#include "support/test_support.h"

namespace trelmo {
namespace {

using test::kRGB8;

// A canvas with strip width `cpw`, `nim` images and a frame of `frame_cells` cells at a
// pitch of 50.8 lenses per inch (0.5 mm per cell); marginvp = marginh at 25.4 rows per inch.
Interlace canvas_for(std::int64_t cpw, std::int64_t nim, std::int64_t frame_cells,
                     std::int64_t marginvp, const std::string& tpos, std::int64_t nsteps,
                     Prompt& prompt) {
    const double lpic = 50.8;
    const double hppi = lpic * static_cast<double>(cpw * nim);
    Interlace inter(lpic, nim, kRGB8, 20, 0.5 * static_cast<double>(frame_cells),
                    static_cast<double>(marginvp), hppi, 25.4, tpos, nsteps, prompt);
    EXPECT_EQ(inter.cpw, cpw);
    EXPECT_EQ(inter.frame_ncells, frame_cells);
    EXPECT_EQ(inter.marginvp, marginvp);
    return inter;
}

TEST(TargetSeq, UnitHairlineSteppingOneColumnPerImage) {
    const std::vector<Image> seq = target_seq(7, 1, 1, 4, kRGB8);
    ASSERT_EQ(seq.size(), 7u);
    for (std::size_t i = 0; i < 7; ++i) {
        std::string expected(7, 'W');
        expected[i] = 'B';
        ASSERT_EQ(seq[i].width(), 7u);
        ASSERT_EQ(seq[i].height(), 4u);
        for (std::size_t y = 0; y < 4; ++y) {
            EXPECT_EQ(test::row_letters(seq[i], y), expected) << "image " << i;
        }
    }
}

TEST(TargetSeq, FractionalStepDrawsAtTwiceTheResolution) {
    // d 1.5 = 3/2: fac 2, scaled_d 3, width 10; the 2-column bar at 3 i becomes a 1-column bar
    // at 1.5 i, grey-edged for odd i.
    const std::vector<Image> seq = target_seq(7, 1, 1.5, 2, test::kL8);
    ASSERT_EQ(seq.size(), 7u);
    for (std::size_t i = 0; i < 7; ++i) {
        ASSERT_EQ(seq[i].width(), 10u);
        std::vector<int> row;
        for (std::size_t x = 0; x < 10; ++x) {
            row.push_back(test::pixel_at(seq[i], x, 0)[0]);
        }
        const int darkest = *std::min_element(row.begin(), row.end());
        if (i % 2 == 0) {
            std::vector<std::size_t> dark;
            for (std::size_t x = 0; x < 10; ++x) {
                if (row[x] == darkest)
                    dark.push_back(x);
            }
            EXPECT_EQ(dark, (std::vector<std::size_t>{3 * i / 2})) << "image " << i;
            EXPECT_LT(darkest, 64) << "image " << i;
        } else {
            // The bar straddles two columns: both about equally grey, darker than the rest.
            const std::size_t a = (3 * i - 1) / 2;
            const std::size_t b = a + 1;
            EXPECT_LE(std::abs(row[a] - row[b]), 8) << "image " << i;
            for (std::size_t x = 0; x < 10; ++x) {
                if (x != a && x != b) {
                    EXPECT_GT(row[x], std::max(row[a], row[b])) << "image " << i << " x " << x;
                }
            }
            EXPECT_GT(darkest, 64) << "image " << i;  // half a column each side: grey
            EXPECT_LT(darkest, 192) << "image " << i;
        }
    }
}

TEST(TargetPattern, UnitHairlinesStartOneStripFurtherInEachCell) {
    // nsteps 7, cpw 2: 7 cells of 14 columns, black lines at c * (7 + 1) * 2, 2 wide.
    const std::vector<Image> seq = target_seq(7, 1, 1, 3, kRGB8);
    Image pattern(98, 3, kRGB8, white(kRGB8));
    interlace(pattern, seq, 2, 0, 0);
    std::string expected(98, 'W');
    for (std::size_t start : {0u, 16u, 32u, 48u, 64u, 80u, 96u}) {
        expected[start] = expected[start + 1] = 'B';
    }
    EXPECT_EQ(test::row_letters(pattern, 1), expected);
}

// Checks the target's width and its centre marks: black cmw x cmh at column mark_x, top and
// bottom; every other row equal to the first unmarked row.
void expect_marks(const Image& t, std::size_t tw, std::size_t mark_x, std::size_t cmw,
                  std::size_t cmh) {
    ASSERT_EQ(t.width(), tw);
    const std::size_t h = t.height();
    const auto plain_row = [&](std::size_t y) {
        return crop(t, Box{0, static_cast<std::int64_t>(y), static_cast<std::int64_t>(tw),
                           static_cast<std::int64_t>(y) + 1});
    };
    const Image plain = plain_row(cmh);
    for (std::size_t y = 0; y < h; ++y) {
        const bool marked = y < cmh || y >= h - cmh;
        for (std::size_t x = 0; x < tw; ++x) {
            const bool in_mark = marked && x >= mark_x && x < mark_x + cmw;
            if (in_mark) {
                ASSERT_TRUE(test::is_colour(t, x, y, black(t.format()))) << x << "," << y;
            } else {
                ASSERT_EQ(test::pixel_at(t, x, y), test::pixel_at(plain, x, 0)) << x << "," << y;
            }
        }
    }
}

TEST(Target, CalibratedWidthAndCentreMarks) {
    struct Case {
        std::int64_t cpw, nim, nsteps, marginvp;
        std::size_t tw, mark_x, cmw, cmh;
    };
    const std::vector<Case> cases = {
        {2, 3, 7, 20, 42, 18, 6, 6},     // pattern 98 wide, halves 49 -> 21
        {2, 10, 9, 16, 180, 80, 20, 5},  // pattern 162, ratio 10 / 9
        {1, 5, 7, 20, 35, 15, 5, 6},     // odd pattern 49: halves 24 -> 17 and 25 -> 18
        {2, 3, 7, 3, 42, 18, 6, 1},      // marginvp 3: marks one row high
        {2, 3, 7, 2, 42, 18, 6, 0},      // marginvp below 3: no marks
        {2, 3, 7, 0, 42, 18, 6, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("cpw " + std::to_string(c.cpw) + " nim " + std::to_string(c.nim) +
                     " marginvp " + std::to_string(c.marginvp));
        test::ScriptedPrompt prompt;
        const Interlace inter = canvas_for(c.cpw, c.nim, 40, c.marginvp, "ext", c.nsteps, prompt);
        ASSERT_EQ(inter.tpatw, static_cast<std::int64_t>(c.tw));
        const Image t = target(inter.target_canvas(), c.nsteps, 1, 1);
        EXPECT_EQ(t.height(), inter.im.height());
        expect_marks(t, c.tw, c.mark_x, c.cmw, c.cmh);
    }
}

// The target built literally: full-height hairline images, pattern and calibration, marks.
Image literal_target(const Interlace& inter, std::int64_t nsteps, double a, double d) {
    const auto h = static_cast<std::int64_t>(inter.im.height());
    const std::vector<Image> seq = target_seq(nsteps, a, d, h, inter.mode);
    const std::int64_t pat_cs = inter.cpw * static_cast<std::int64_t>(seq.size());
    Image pattern(static_cast<std::size_t>(pat_cs) * seq[0].width(), inter.im.height(), inter.mode,
                  white(inter.mode));
    interlace(pattern, seq, inter.cpw, 0, 0);
    Image t = calim_centered(pattern, static_cast<double>(pat_cs), inter.cs).image;
    const auto tw = static_cast<std::int64_t>(t.width());
    std::int64_t cmw = static_cast<std::int64_t>(inter.cs);
    if ((tw - cmw) % 2 != 0)
        cmw += 1;
    const std::int64_t cmh = inter.marginvp / 3;
    const Image mark(static_cast<std::size_t>(cmw), static_cast<std::size_t>(cmh), inter.mode,
                     black(inter.mode));
    paste(t, mark, (tw - cmw) / 2, 0);
    paste(t, mark, (tw - cmw) / 2, h - cmh);
    return t;
}

TEST(Target, EqualsTheFullHeightConstruction) {
    struct Case {
        std::int64_t cpw, nim, nsteps, marginvp;
        double a, d;
    };
    const std::vector<Case> cases = {{2, 3, 7, 20, 1, 1},    {2, 10, 9, 16, 1, 1},
                                     {1, 5, 7, 20, 1, 1},    {2, 3, 7, 20, 1, 1.5},
                                     {3, 4, 11, 7, 2, 0.35}, {1, 12, 9, 4, 1.5, 2.7}};
    for (const Case& c : cases) {
        test::ScriptedPrompt prompt;
        const Interlace inter = canvas_for(c.cpw, c.nim, 40, c.marginvp, "ext", c.nsteps, prompt);
        EXPECT_EQ(target(inter.target_canvas(), c.nsteps, c.a, c.d),
                  literal_target(inter, c.nsteps, c.a, c.d))
            << "cpw " << c.cpw << " nim " << c.nim << " a " << c.a << " d " << c.d;
    }
}

TEST(Target, FractionalStepGivesTenCells) {
    test::ScriptedPrompt prompt;
    const Interlace inter = canvas_for(2, 3, 40, 20, "ext", 7, prompt);
    const Image t = target(inter.target_canvas(), 7, 1, 1.5);
    EXPECT_EQ(t.width(), 60u);  // 10 cells of 14 columns, calibrated to 10 cells of 6
}

// The canvas after paste_targets equals the background with the target pasted at the
// given left, right and middle positions, in that order.
void expect_copies(Interlace& inter, std::int64_t right, std::int64_t middle) {
    const Image background = inter.im;
    const Image t = target(inter.target_canvas(), 7, 1, 1);
    ASSERT_EQ(t.width(), 42u);
    inter.paste_targets(7, 1, 1);
    Image expected = background;
    paste(expected, t, 0, 0);
    paste(expected, t, right, 0);
    paste(expected, t, middle, 0);
    EXPECT_EQ(inter.im, expected);
}

TEST(PasteTargets, PositionsOfTheThreeCopies) {
    struct Case {
        std::string tpos;
        std::int64_t frame_cells;
        std::size_t canvas_width;
        std::int64_t right, middle;
    };
    const std::vector<Case> cases = {
        {"ext", 39, 318, 276, 138},  // the exact centre
        {"ext", 40, 324, 282, 138},  // 141 is 23.5 cells, truncated to 23
        {"ec", 39, 276, 234, 114},   // 117 is 19.5 cells, truncated to 19
        {"int", 39, 234, 192, 96},  {"XY", 39, 318, 276, 138},  // sized as "ext"
        {"int", 10, 60, 18, 6},   // overlapping: middle on top, right under it
        {"int", 4, 24, -18, -6},  // wider than the canvas: -1.5 cells truncates to -1
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tpos + " " + std::to_string(c.frame_cells));
        test::ScriptedPrompt prompt;
        Interlace inter = canvas_for(2, 3, c.frame_cells, 20, c.tpos, 7, prompt);
        ASSERT_EQ(inter.im.width(), c.canvas_width);
        expect_copies(inter, c.right, c.middle);
    }
}

TEST(PasteTargets, MarksStayVisibleAboveAndBelowThePicture) {
    test::ScriptedPrompt prompt;
    Interlace inter = canvas_for(2, 3, 39, 20, "ext", 7, prompt);
    inter.paste_targets(7, 1, 1);
    // A picture filling the frame area covers the middle target except in the margins.
    inter.interlace(std::vector<Image>(3, Image(39, 20, kRGB8, Color{9, 9, 9, 0})));
    ASSERT_TRUE(test::is_colour(inter.im, 160, 20, Color{9, 9, 9, 0}));
    for (std::int64_t copy : {0, 138, 276}) {
        for (std::size_t y : {0u, 5u, 54u, 59u}) {
            for (std::size_t x = 0; x < 6; ++x) {
                EXPECT_TRUE(test::is_colour(inter.im, static_cast<std::size_t>(copy) + 18 + x, y,
                                            black(kRGB8)))
                    << copy << " " << x << "," << y;
            }
        }
    }
    EXPECT_EQ(inter.im.height(), 60u);
}

}  // namespace
}  // namespace trelmo
