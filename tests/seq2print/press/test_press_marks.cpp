// The marks and the slug line of a press print: the marks-free print unchanged at its offset,
// each mark where the layout says it is, in registration colour (or its patch's colour), on
// white, clear of the canvas (so of the bleed box, the picture and the targets); the slug line
// below the marks, made again byte for byte under SOURCE_DATE_EPOCH, refused when too long.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "base/cancel_token.h"
#include "base/error.h"
#include "imaging/codecs/codec.h"
#include "imaging/image_ops.h"
#include "seq2print/press/bleed_job.h"
#include "seq2print/press/press_marks.h"
#include "seq2print/press/press_run.h"
#include "support/pixel_test_util.h"
#include "support/test_support.h"

namespace trelmo {
namespace {

// Makes small press prints from random views and checks the pixels read back against the layout
// that comes with them. Views go into a temporary folder, a job describes the print, and the press
// run streams it to a TIFF and returns the layout. The layout's boxes then say where to crop,
// count colours or expect white. One test skips the print and looks at the ink that draw_marks
// puts in a sprite; the failure tests look at messages and at the file names left in the output
// folder.
const PixelFormat kCMYK8{ColorType::CMYK, 8};

// CMYK views go to TIFF because PNG cannot hold CMYK. The name serves both as the views' file
// extension and as the job's imformat, so the two must come from here to agree.
std::string views_format(PixelFormat f) {
    return f.is_cmyk() ? "tif" : "png";
}

void write_views(const test::TempDir& dir, PixelFormat f, std::size_t w, std::size_t h) {
    // Views are named 1 to 4 and seeded 3, 6, 9 and 12, so each view has its own seed and its own
    // content.
    for (int i = 1; i <= 4; ++i) {
        write_image(dir.file(std::to_string(i) + "." + views_format(f)),
                    test::random_image(w, h, f, static_cast<std::uint32_t>(3 * i)), {});
    }
}

// 20 x 10 mm at 600 x 100 ppi; `wide`: 200 x 30 mm, wide enough for a slug line.
EngineJob job_for(PixelFormat f, bool wide = false) {
    EngineJob job;
    job.hppi = 600;
    // The two resolutions differ, so a mix-up of the axes shows in the figures: 2 mm is 47 columns
    // across but 8 rows down.
    job.vppi = 100;
    job.lpic = 40;
    job.fw = wide ? 200 : 20;
    job.fh = wide ? 30 : 10;
    job.marginh = 2;
    job.direction = "RL";
    job.imformat = views_format(f);
    job.tpos = "ext";
    return job;
}

// The returned job carries the layout that the tests measure by. It is optional, so each test
// asserts it before reading through it.
PressJob press_run(const EngineJob& job, const PressOptions& o, const std::string& seq,
                   const std::string& out, std::size_t band_rows = 0) {
    test::ScriptedPrompt prompt;
    return stream_press_job(job, o, "job.txt", seq, prompt, {}, StreamedOutput{out, "", band_rows});
}

Image crop_box(const Image& im, const PixelBox& b) {
    return crop(im, Box{b.left, b.top, b.right, b.bottom});
}

// Boxes are half-open: one from 10 to 12 holds columns 10 and 11. A hit means inside a mark's box,
// not on its ink, so the white between the lines of a registration mark counts as in the mark.
bool in_any_mark(const PressLayout& l, std::int64_t x, std::int64_t y) {
    for (const PressMark& m : l.marks) {
        if (x >= m.box.left && x < m.box.right && y >= m.box.top && y < m.box.bottom) {
            return true;
        }
    }
    return false;
}

// Counts exact matches only. The box must lie within the image, since its coordinates are cast to
// unsigned; an empty box gives 0.
std::size_t count_colour(const Image& im, const PixelBox& b, const Color& c) {
    std::size_t n = 0;
    for (std::int64_t y = b.top; y < b.bottom; ++y) {
        for (std::int64_t x = b.left; x < b.right; ++x) {
            n += test::is_colour(im, static_cast<std::size_t>(x), static_cast<std::size_t>(y), c)
                     ? 1
                     : 0;
        }
    }
    return n;
}

TEST(PressMarks, HoldTheMarksFreePrintUnchangedAtItsOffset) {
    for (const PixelFormat f : {test::kRGB8, kCMYK8, test::kRGB16, test::kL8, test::kRGBA8}) {
        test::TempDir seq;
        write_views(seq, f, 48, 28);
        test::TempDir out;
        const EngineJob job = job_for(f);
        press_run(job, PressOptions{2.0, false, false}, seq.path().string(), out.file("bleed.tif"));
        const Image plain = read_image(out.file("bleed.tif")).image;
        std::string first;
        // Both heights write to the same file name, so the bytes of the first pass are kept in
        // `first` and compared on the second.
        for (const std::size_t band_rows : {std::size_t{0}, std::size_t{7}}) {
            const PressJob p = press_run(job, PressOptions{2.0, true, false}, seq.path().string(),
                                         out.file("marks.tif"), band_rows);
            ASSERT_TRUE(p.layout);
            const PressLayout& l = *p.layout;
            const Image marked = read_image(out.file("marks.tif")).image;
            ASSERT_EQ(static_cast<std::int64_t>(marked.width()), l.width) << f.name();
            ASSERT_EQ(static_cast<std::int64_t>(marked.height()), l.height) << f.name();
            // The marks-free print is the reference: cutting the canvas out of the marked print
            // must give the same image, size included.
            EXPECT_TRUE(crop_box(marked, l.canvas) == plain) << f.name();
            // 2 + 6 + 1 mm of border on every side: 47 + 142 + 24 columns at 600 ppi, 8 + 24 + 4
            // rows at 100 ppi.
            EXPECT_EQ(l.canvas.left, 213) << f.name();
            EXPECT_EQ(l.canvas.top, 36) << f.name();
            // Left, top and right are checked here, not the bottom: on a print this narrow the
            // colour patches lie below the marks, which makes the bottom border deeper than 36
            // rows.
            EXPECT_EQ(l.width - l.canvas.right, 213) << f.name();
            // Bands of any height paint the same borders.
            const std::string bytes = test::read_file(out.file("marks.tif"));
            if (first.empty()) {
                first = bytes;
            } else {
                EXPECT_TRUE(bytes == first) << f.name();
            }
        }
    }
}

TEST(PressMarks, AreWhereTheLayoutSaysOnWhiteClearOfTheCanvas) {
    struct Case {
        PixelFormat format;
        bool wide;  // the colour bar between the trim mark and the registration mark
    };
    for (const auto& [f, wide] : {Case{test::kRGB8, false}, Case{kCMYK8, false},
                                  Case{test::kL16, false}, Case{kCMYK8, true}}) {
        test::TempDir seq;
        // With 2 mm of bleed the wide box is 204 x 34 mm, the aspect of 408 x 68 views, and the
        // narrow one is 24 x 14 mm, the aspect of 48 x 28.
        write_views(seq, f, wide ? 408 : 48, wide ? 68 : 28);  // the bleed box's aspect
        test::TempDir out;
        const PressJob p = press_run(job_for(f, wide), PressOptions{2.0, true, false},
                                     seq.path().string(), out.file("marks.tif"));
        ASSERT_TRUE(p.layout);
        const PressLayout& l = *p.layout;
        const Image im = read_image(out.file("marks.tif")).image;
        const Color reg = registration_colour(f);
        std::size_t trims = 0;
        std::size_t registrations = 0;
        std::size_t patches = 0;
        for (const PressMark& m : l.marks) {
            // Two boxes are tested: `clear` must stay on the sheet and off the canvas, while
            // `box`, which the pixel counts below use, must stay off the bleed.
            ASSERT_TRUE(PixelBox({0, 0, l.width, l.height}).contains(m.clear)) << m.name;
            EXPECT_FALSE(m.clear.overlaps(l.canvas)) << f.name() << " " << m.name;
            EXPECT_FALSE(m.box.overlaps(l.bleed)) << m.name;
            const auto area = static_cast<std::size_t>(m.box.width() * m.box.height());
            if (m.kind == PressMarkKind::trim) {
                ++trims;
                // A trim mark is a solid bar, so every pixel of its box must be ink.
                EXPECT_EQ(count_colour(im, m.box, reg), area) << f.name() << " " << m.name;
            } else if (m.kind == PressMarkKind::registration) {
                ++registrations;
                const std::size_t inked = count_colour(im, m.box, reg);
                // A registration mark is thin lines in a mostly white box, so the ink is only
                // bounded: in a box of 142 x 24 pixels, 3408 in all, more than 170 and fewer than
                // 1704.
                EXPECT_GT(inked, area / 20) << m.name;
                EXPECT_LT(inked, area / 2) << m.name;
            } else if (m.kind == PressMarkKind::colour_patch) {
                // Patches carry no colour of their own here, so the running count picks it. This
                // holds only while the layout lists the patches in the order of colour_patches.
                const Color c = colour_patches(f)[patches].second;
                EXPECT_EQ(count_colour(im, m.box, c), area) << f.name() << " " << m.name;
                // In the bottom border: beside the marks on a wide print, below them otherwise.
                EXPECT_GE(m.box.top, l.canvas.bottom) << m.name;
                // The 36 rows are the 2 + 6 + 1 mm of the marks' border at 100 ppi. Comparing with
                // `wide` checks both ways: a wide print's patches must end within those rows, a
                // narrow print's must reach past them.
                EXPECT_EQ(m.box.bottom <= l.canvas.bottom + 36, wide) << m.name;
                ++patches;
            }
        }
        // Two trim marks for each corner and one registration mark for each side.
        EXPECT_EQ(trims, 8u);
        EXPECT_EQ(registrations, 4u);
        EXPECT_EQ(patches, f.colour_channels() == 1 ? 4u : 8u) << f.name();
        // Everything else outside the canvas is white: the marks' knock-out.
        const Color paper = white(f);
        for (std::int64_t y = 0; y < l.height; ++y) {
            for (std::int64_t x = 0; x < l.width; ++x) {
                // The pixel is tested as a box one pixel wide and high, so the half-open edges
                // count the same way as in in_any_mark.
                if (!l.canvas.contains(PixelBox{x, y, x + 1, y + 1}) && !in_any_mark(l, x, y)) {
                    ASSERT_TRUE(test::is_colour(im, static_cast<std::size_t>(x),
                                                static_cast<std::size_t>(y), paper))
                        << f.name() << " at " << x << "," << y;
                }
            }
        }
    }
}

TEST(PressMarks, TrimMarksRunInLineWithTheTrimBeyondTheBleed) {
    test::TempDir seq;
    write_views(seq, test::kRGB8, 48, 28);
    test::TempDir out;
    const PressJob p = press_run(job_for(test::kRGB8), PressOptions{2.0, true, false},
                                 seq.path().string(), out.file("marks.tif"));
    ASSERT_TRUE(p.layout);
    const PressLayout& l = *p.layout;
    // Dividing by 2.0 keeps the half pixel: edges 10 and 13 give 11.5, not 11.
    const auto centre = [](std::int64_t a, std::int64_t b) { return (a + b) / 2.0; };
    for (const PressMark& m : l.marks) {
        if (m.kind == PressMarkKind::trim) {
            // Tells upright marks from level ones by their real shape. An upright mark 2 columns
            // by 20 rows has 20 > 0; a level one 118 columns by 1 row fails, as 118 / 6 is 19.
            const bool down = m.box.height() > m.box.width() / 6;  // columns are 6x narrower
            if (down) {
                // 0.25 pt at 600 ppi is 2 columns; at least 5 mm long; 2 mm beyond the canvas.
                EXPECT_EQ(m.box.width(), 2) << m.name;
                EXPECT_GE(static_cast<double>(m.box.height()) / l.vppi * 25.4, 5.0) << m.name;
                const double x = centre(m.box.left, m.box.right);
                // Exact comparison works because a mark 2 columns wide has a whole number as its
                // centre: it covers one column on each side of the trim line.
                EXPECT_TRUE(x == l.trim.left || x == l.trim.right) << m.name << " at " << x;
                // 2 mm is 7.9 rows or 47.2 columns; the limits of 7 here and 47 below round down,
                // to leave room for the pixel grid.
                EXPECT_TRUE(m.box.bottom <= l.canvas.top - 7 || m.box.top >= l.canvas.bottom + 7)
                    << m.name;
            } else {
                // 0.25 pt at 100 ppi is less than a row: 1 row, the odd one outside the trim.
                EXPECT_EQ(m.box.height(), 1) << m.name;
                EXPECT_GE(static_cast<double>(m.box.width()) / l.hppi * 25.4, 5.0) << m.name;
                // The trim's bottom edge is exclusive, so row trim.bottom is already the first row
                // outside, just as trim.top - 1 is the last row above.
                EXPECT_TRUE(m.box.top == l.trim.top - 1 || m.box.top == l.trim.bottom) << m.name;
                EXPECT_TRUE(m.box.right <= l.canvas.left - 47 || m.box.left >= l.canvas.right + 47)
                    << m.name;
            }
        } else if (m.kind == PressMarkKind::registration) {
            // At the middle of each side of the trim.
            const bool across = m.name == "registration top" || m.name == "registration bottom";
            if (across) {
                // One pixel of slack, because the mark and the trim may have centres half a pixel
                // apart after rounding.
                EXPECT_NEAR(centre(m.box.left, m.box.right), centre(l.trim.left, l.trim.right),
                            1.0);
            } else {
                EXPECT_NEAR(centre(m.box.top, m.box.bottom), centre(l.trim.top, l.trim.bottom),
                            1.0);
            }
        }
    }
}

TEST(PressMarks, ARegistrationMarkIsACrosshairInACircle) {
    const MarkSizes s(600, 600);
    PressLayout l;
    l.hppi = l.vppi = 600;
    // The layout is filled in by hand, with 400 pixels around the canvas on every side and the
    // trim 100 pixels inside it. Equal resolutions make the mark's box square, which the lookup
    // below relies on.
    l.canvas = PixelBox{400, 400, 1400, 1000};
    l.trim = PixelBox{500, 500, 1300, 900};
    l.width = 1800;
    l.height = 1400;
    std::vector<MarkSprite> sprites;
    draw_marks(s, borders_for(s, true, l.trim, -1), test::kRGB8, l, sprites);
    const MarkSprite* top = nullptr;
    for (std::size_t i = 0; i < l.marks.size(); ++i) {
        if (l.marks[i].name == "registration top") {
            // Sprites and marks run in parallel, so the index of the name in the layout finds the
            // sprite. The pointer stays good because the vector is not changed after draw_marks.
            top = &sprites[i];
        }
    }
    ASSERT_NE(top, nullptr);
    const std::int64_t w = top->box.width();
    // Reads the ink at an offset in mm from the middle of the mark, row by row with `w` as both
    // width and height. An offset of 2.9 mm is 68.5 pixels, rounded to 69, which still falls
    // inside a box 6 mm across.
    const auto ink = [&](double dx_mm, double dy_mm) {
        const auto x = static_cast<std::int64_t>(std::lround(dx_mm / 25.4 * 600)) + w / 2;
        const auto y = static_cast<std::int64_t>(std::lround(dy_mm / 25.4 * 600)) + w / 2;
        return top->ink[static_cast<std::size_t>(y * w + x)];
    };
    EXPECT_EQ(ink(0, 0), 255);    // the cross's centre
    EXPECT_EQ(ink(0, 2.9), 255);  // its arms, 3 mm each way
    EXPECT_EQ(ink(-2.9, 0), 255);
    // On the diagonal, 2.5 mm from the centre is 1.77 mm each way, 42 pixels, which touches the
    // circle and misses both arms.
    EXPECT_EQ(ink(2.5 / std::sqrt(2.0), 2.5 / std::sqrt(2.0)), 255);  // the circle, 5 mm across
    EXPECT_EQ(ink(1.0, 1.0), 0);                                      // inside it, off the cross
    EXPECT_EQ(ink(2.9, 2.9), 0);                                      // outside it
}

// A full disk while the borders' last rows are written, and a cancel before the first band:
// no file at the print's name, the earlier print kept.
TEST(PressMarks, AFailedOrCancelledPressRunLeavesTheEarlierPrint) {
    test::TempDir seq;
    write_views(seq, test::kRGB8, 48, 28);
    test::TempDir out;
    const std::string earlier = out.file("p.tif");
    test::write_file(earlier, "earlier print");
    const EngineJob job = job_for(test::kRGB8);
    const std::optional<PressSheet> sheet =
        plan_press_sheet(job, PressOptions{2.0, true, false}, "job.txt", seq.path().string());
    ASSERT_TRUE(sheet);
    // Three bytes a pixel for 8-bit RGB: the size of the pixels alone, without the file's headers.
    const auto bytes = static_cast<rlim_t>(sheet->layout.width * sheet->layout.height * 3);
    {
        // Short of the print by less than its bottom border: the canvas goes out whole.
        test::FileSizeLimit limit(bytes - static_cast<rlim_t>(sheet->layout.width) * 3 * 5);
        const std::string message = test::error_of([&] {
            press_run(job, PressOptions{2.0, true, false}, seq.path().string(), earlier);
        });
        EXPECT_NE(message.find("File too large"), std::string::npos) << message;
    }
    EXPECT_EQ(test::read_file(earlier), "earlier print");
    // Listing the folder also catches a partly written file left under another name.
    EXPECT_EQ(test::names_in(out.path()), std::vector<std::string>{"p.tif"});

    CancelToken cancel;
    // Cancelled before the run starts, so the run must notice the token by itself and throw.
    cancel.cancel();
    JobRunHooks hooks;
    hooks.cancel = &cancel;
    test::ScriptedPrompt prompt;
    EXPECT_THROW(
        stream_press_job(job, PressOptions{2.0, true, false}, "job.txt", seq.path().string(),
                         prompt, hooks, StreamedOutput{earlier, "", 0}),
        Cancelled);
    EXPECT_EQ(test::read_file(earlier), "earlier print");
    EXPECT_EQ(test::names_in(out.path()), std::vector<std::string>{"p.tif"});
}

// SOURCE_DATE_EPOCH set for the life of the object, then restored.
class SourceDateEpoch {
  public:
    explicit SourceDateEpoch(const char* value) {
        const char* old = std::getenv("SOURCE_DATE_EPOCH");
        // Keeps "not set" apart from "set to nothing", so that the destructor can restore either
        // one. The text is copied because setenv may invalidate the pointer that getenv returned.
        had_ = old != nullptr;
        if (had_) {
            old_ = old;
        }
        setenv("SOURCE_DATE_EPOCH", value, 1);
    }
    ~SourceDateEpoch() {
        if (had_) {
            setenv("SOURCE_DATE_EPOCH", old_.c_str(), 1);
        } else {
            unsetenv("SOURCE_DATE_EPOCH");
        }
    }
    // A copy would restore the variable a second time, at the end of its own life.
    SourceDateEpoch(const SourceDateEpoch&) = delete;
    SourceDateEpoch& operator=(const SourceDateEpoch&) = delete;

  private:
    bool had_ = false;
    std::string old_;
};

TEST(PressMarks, TheSlugLineLiesBelowTheMarksAndIsMadeAgainByteForByte) {
    test::TempDir seq;
    write_views(seq, test::kRGB8, 400, 70);
    test::TempDir out;
    const EngineJob job = job_for(test::kRGB8, true);
    // Declared outside the block so that its layout outlives the date setting; `slug` below points
    // into it.
    PressJob first;
    {
        const SourceDateEpoch epoch("1700000000");
        first =
            press_run(job, PressOptions{3.0, true, true}, seq.path().string(), out.file("a.tif"));
        press_run(job, PressOptions{3.0, true, true}, seq.path().string(), out.file("b.tif"));
    }
    {
        // A different date for the third print alone; the job, options and views stay the same, so
        // the date is the only input that changes.
        const SourceDateEpoch epoch("1800000000");
        press_run(job, PressOptions{3.0, true, true}, seq.path().string(), out.file("c.tif"));
    }
    EXPECT_TRUE(test::read_file(out.file("a.tif")) == test::read_file(out.file("b.tif")));
    ASSERT_TRUE(first.layout);
    const PressLayout& l = *first.layout;
    const PressMark* slug = nullptr;
    std::int64_t lowest_mark = 0;
    for (const PressMark& m : l.marks) {
        if (m.kind == PressMarkKind::slug) {
            slug = &m;
        } else {
            lowest_mark = std::max(lowest_mark, m.box.bottom);
        }
    }
    ASSERT_NE(slug, nullptr);
    EXPECT_GE(slug->box.top, lowest_mark);
    EXPECT_LE(slug->box.bottom, l.height);
    // Another date changes the slug line's rows and nothing else.
    const Image a = read_image(out.file("a.tif")).image;
    const Image c = read_image(out.file("c.tif")).image;
    ASSERT_EQ(a.width(), c.width());
    ASSERT_EQ(a.height(), c.height());
    // Full width from the top row down to the slug line, so it takes in the canvas and all the
    // other marks.
    const PixelBox above{0, 0, l.width, slug->box.top};
    EXPECT_TRUE(crop_box(a, above) == crop_box(c, above));
    EXPECT_FALSE(crop_box(a, slug->box) == crop_box(c, slug->box));
}

TEST(PressMarks, ASlugLineTooLongOrABadDateLeavesNothing) {
    test::TempDir seq;
    write_views(seq, test::kRGB8, 48, 28);
    test::TempDir out;
    const std::string message = test::error_of([&] {
        press_run(job_for(test::kRGB8), PressOptions{2.0, true, true}, seq.path().string(),
                  out.file("p.tif"));
    });
    // The print with its marks, as it would be without the slug line: its width in the message.
    const std::optional<PressSheet> sheet = plan_press_sheet(
        job_for(test::kRGB8), PressOptions{2.0, true, false}, "job.txt", seq.path().string());
    ASSERT_TRUE(sheet);
    char width[32];
    // Must be rounded as in the message: 993 columns at 600 ppi, for example, would read 42.0.
    std::snprintf(width, sizeof width, "%.1f",
                  static_cast<double>(sheet->layout.width) / 600.0 * 25.4);
    // A search from the end limited to position 0 is a test for a prefix. The slug line's own
    // length, between this piece and the next, is left open.
    EXPECT_EQ(message.rfind("The slug line is ", 0), 0u) << message;
    EXPECT_NE(message.find(std::string(" mm long at 4.0 pt: it does not fit across the print, "
                                       "which is ") +
                           width + " mm wide."),
              std::string::npos)
        << message;
    EXPECT_TRUE(test::names_in(out.path()).empty());
    const SourceDateEpoch epoch("yesterday");
    EXPECT_EQ(test::error_of([&] {
                  // The wide job, with neither bleed nor marks, so that the date and not the
                  // length is what gets refused.
                  press_run(job_for(test::kRGB8, true), PressOptions{0.0, false, true},
                            seq.path().string(), out.file("p.tif"));
              }),
              "SOURCE_DATE_EPOCH \"yesterday\" is not a number of seconds since 1970.");
    EXPECT_TRUE(test::names_in(out.path()).empty());
}

}  // namespace
}  // namespace trelmo
