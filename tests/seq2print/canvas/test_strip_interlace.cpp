// The strip function against its literal definition: cut column i of image j, widen it to
// cpw columns by nearest neighbour, paste it at the running offset.
#include <gtest/gtest.h>

#include <vector>

#include "imaging/image_ops.h"
#include "seq2print/canvas/strip_interlace.h"
#include "support/pixel_test_util.h"
#include "support/test_support.h"

namespace trelmo {
namespace {

// Checks interlace by rebuilding each result the slow way and comparing whole images.
// literal_interlace takes its canvas by value, so the caller's background stays intact, and
// advances the offset by cpw after each image, not after each column: with N images, column i of
// image j lands at hor_offset + (i * N + j) * cpw. Width and height come from seq[0], so the
// sequence must not be empty. Most tests run both functions over a list of placements on random
// canvases, so a pixel wrongly touched outside the strips also shows. Cases the slow way cannot
// serve compare against the untouched canvas or hand-computed values.
Image literal_interlace(Image canvas, const std::vector<Image>& seq, std::int64_t cpw,
                        std::int64_t hor_offset, std::int64_t ver_offset) {
    const auto n_cells = static_cast<std::int64_t>(seq[0].width());
    const auto h = static_cast<std::int64_t>(seq[0].height());
    for (std::int64_t i = 0; i < n_cells; ++i) {
        for (const Image& im : seq) {
            const Image column = crop(im, Box{i, 0, i + 1, h});
            const Image strip =
                resize_nearest(column, static_cast<std::size_t>(cpw), static_cast<std::size_t>(h));
            paste(canvas, strip, hor_offset, ver_offset);
            hor_offset += cpw;
        }
    }
    return canvas;
}

// One call's strip width and top-left offset, which may be negative. In the first test three
// images of 5x4 span 15 * cpw columns, so {1, -14, 0} leaves just the last strip, in canvas column
// 0, while {2, 0, -4} and {2, 0, 9} end or start exactly at the edge of the 9-row canvas and draw
// nothing.
struct Placement {
    std::int64_t cpw;
    std::int64_t hor;
    std::int64_t ver;
};

// Inside, clipped on every side, far outside, and exactly at the edges.
const std::vector<Placement> kPlacements = {
    {1, 0, 0},  {2, 3, 1},  {3, -7, -2}, {2, 20, 4}, {1, -14, 0}, {4, -50, 0},
    {2, 0, -4}, {3, 40, 0}, {2, 0, 9},   {5, -3, 7}, {1, 42, 0},  {2, -31, -3},
};

TEST(StripInterlace, EqualsCutWidenPasteForEveryFormatPair) {
    std::uint32_t seed = 1;
    for (PixelFormat src : test::all_formats()) {
        for (PixelFormat dst : test::all_formats()) {
            std::vector<Image> seq;
            for (int j = 0; j < 3; ++j) {
                seq.push_back(test::random_image(5, 4, src, seed++));
            }
            const Image canvas = test::random_image(23, 9, dst, seed++);
            for (const Placement& p : kPlacements) {
                // The strips are drawn in place, so each placement needs a fresh copy of the
                // background.
                Image fast = canvas;
                Image& returned = interlace(fast, seq, p.cpw, p.hor, p.ver);
                // The call returns the very canvas it was given, not a copy.
                EXPECT_EQ(&returned, &fast);
                ASSERT_EQ(fast, literal_interlace(canvas, seq, p.cpw, p.hor, p.ver))
                    << src.name() << " -> " << dst.name() << " cpw " << p.cpw << " at (" << p.hor
                    << ", " << p.ver << ")";
            }
        }
    }
}

TEST(StripInterlace, EachImageKeepsItsOwnFormatUntilItIsLaid) {
    const std::vector<PixelFormat> formats = test::all_formats();
    std::vector<Image> seq;
    for (std::size_t j = 0; j < formats.size(); ++j) {
        // One image per format, so neighbouring strips come from different formats and each needs
        // its own conversion to the canvas format.
        seq.push_back(test::random_image(4, 3, formats[j], static_cast<std::uint32_t>(100 + j)));
    }
    for (PixelFormat dst : formats) {
        const Image canvas = test::random_image(70, 5, dst, 7);
        for (const Placement& p : kPlacements) {
            Image fast = canvas;
            interlace(fast, seq, p.cpw, p.hor, p.ver);
            ASSERT_EQ(fast, literal_interlace(canvas, seq, p.cpw, p.hor, p.ver))
                << dst.name() << " cpw " << p.cpw;
        }
    }
}

// Here the cut is 6 columns by 5 rows for all three: the second image lacks columns 4 and 5 and
// rows 3 and 4, the third lacks rows 2 to 4.
TEST(StripInterlace, ImagesSmallerThanTheFirstGiveZeroSamplesLikeTheCut) {
    // The first image's size serves for all; a cut beyond a smaller image reads zeros.
    std::vector<Image> seq = {test::random_image(6, 5, test::kRGB8, 1),
                              test::random_image(4, 3, test::kRGBA8, 2),
                              test::random_image(6, 2, test::kL8, 3)};
    const Image canvas = test::random_image(50, 8, test::kRGBA8, 4);
    for (const Placement& p : kPlacements) {
        Image fast = canvas;
        interlace(fast, seq, p.cpw, p.hor, p.ver);
        ASSERT_EQ(fast, literal_interlace(canvas, seq, p.cpw, p.hor, p.ver)) << "cpw " << p.cpw;
    }
}

TEST(StripInterlace, TallCanvasesLaidInBandsEqualTheDefinition) {
    // Enough rows for many bands of the pool, with clipping at the top and the bottom.
    for (PixelFormat dst : {test::kRGB8, test::kL16}) {
        std::vector<Image> seq;
        for (int j = 0; j < 5; ++j) {
            seq.push_back(test::random_image(9, 700, j % 2 ? test::kRGBA8 : test::kRGB8,
                                             static_cast<std::uint32_t>(j)));
        }
        const Image canvas = test::random_image(120, 650, dst, 99);
        // At -20 the 700 rows lose 20 at the top and 30 below the 650-row canvas. The second
        // placement spans 135 columns from 5 and so is also cut at the right; the third leaves the
        // first 7 rows untouched.
        for (const Placement& p : {Placement{2, -3, -20}, Placement{3, 5, 0}, Placement{1, 0, 7}}) {
            Image fast = canvas;
            interlace(fast, seq, p.cpw, p.hor, p.ver);
            ASSERT_EQ(fast, literal_interlace(canvas, seq, p.cpw, p.hor, p.ver))
                << dst.name() << " cpw " << p.cpw;
        }
    }
}

TEST(StripInterlace, StripsFollowTheClosedForm) {
    // Two 3x2 grey images with distinct samples, cpw 2 at (1, 1).
    const std::vector<Image> seq = {test::grey_row({10, 11, 12}, 2),
                                    test::grey_row({20, 21, 22}, 2)};
    Image canvas(15, 4, test::kL8, Color{0, 0, 0, 0});
    interlace(canvas, seq, 2, 1, 1);
    // Column 7 is 6 past the offset, thus strip 6 / 2 = 3, which is column 1 of image 1: 21. The
    // six strips fill columns 1 to 12, leaving 0 and 13 to 14 as background.
    const std::vector<int> expected = {0, 10, 10, 20, 20, 11, 11, 21, 21, 12, 12, 22, 22, 0, 0};
    for (std::size_t y = 0; y < 4; ++y) {
        for (std::size_t x = 0; x < 15; ++x) {
            const int want = (y == 1 || y == 2) ? expected[x] : 0;
            EXPECT_EQ(test::pixel_at(canvas, x, y)[0], want) << "x " << x << " y " << y;
        }
    }
}

TEST(StripInterlace, NothingIsDrawnForAnEmptySequenceOrStripWidth) {
    const Image canvas = test::random_image(10, 3, test::kRGB8, 9);
    Image a = canvas;
    // literal_interlace would read seq[0] here, so the expected result is the canvas itself.
    interlace(a, {}, 2, 0, 0);
    EXPECT_EQ(a, canvas);
    Image b = canvas;
    interlace(b, {test::random_image(3, 3, test::kRGB8, 1)}, 0, 0, 0);
    EXPECT_EQ(b, canvas);
    Image c = canvas;
    // A first image without columns means no cells, even though the strip width is valid.
    interlace(c, {Image(0, 3, test::kRGB8)}, 2, 0, 0);
    EXPECT_EQ(c, canvas);
}

TEST(StripInterlace, ExtremeOffsetsDrawNothingAndDoNotOverflow) {
    const Image canvas = test::random_image(10, 3, test::kRGB8, 9);
    const std::vector<Image> seq = {test::random_image(3, 3, test::kRGB8, 1)};
    // The strips span only 9 columns, yet adding that to INT64_MAX would overflow; the halved
    // values are just as far off the canvas but leave room for the sum.
    for (std::int64_t off : {INT64_MIN, INT64_MIN / 2, INT64_MAX / 2, INT64_MAX}) {
        Image a = canvas;
        interlace(a, seq, 3, off, 0);
        EXPECT_EQ(a, canvas);
        Image b = canvas;
        interlace(b, seq, 3, 0, off);
        EXPECT_EQ(b, canvas);
    }
    Image wide = canvas;
    interlace(wide, seq, INT64_MAX / 4, -5, 0);  // one enormous strip covering the canvas
    // The reference cannot allocate a strip that wide. A single 20-column strip of the first
    // column covers -5 to 14, hence all 10 canvas columns, and gives the same pixels.
    EXPECT_EQ(wide, literal_interlace(canvas, {crop(seq[0], Box{0, 0, 1, 3})}, 20, -5, 0));
}

}  // namespace
}  // namespace trelmo
