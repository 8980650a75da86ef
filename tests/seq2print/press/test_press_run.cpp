// The print ready for the press: a bleed print is the print of its bleed box, byte for byte;
// the band between trim and bleed is picture wherever the fit covers it; marks and the slug
// line lie in white borders around the marks-free print, which they leave unchanged, each
// where the layout says, in registration colour, on white; bad input leaves nothing behind.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "base/error.h"
#include "imaging/codecs/codec.h"
#include "imaging/image_ops.h"
#include "seq2print/press/bleed_job.h"
#include "seq2print/press/press_run.h"
#include "support/pixel_test_util.h"
#include "support/test_support.h"

namespace trelmo {
namespace {

const PixelFormat kCMYK8{ColorType::CMYK, 8};

std::string views_format(PixelFormat f) {
    return f.is_cmyk() ? "tif" : "png";
}

// Five random views of `w` x `h` in `f`.
void write_random_views(const test::TempDir& dir, PixelFormat f, std::size_t w, std::size_t h) {
    for (int i = 1; i <= 5; ++i) {
        write_image(dir.file(std::to_string(i) + "." + views_format(f)),
                    test::random_image(w, h, f, static_cast<std::uint32_t>(7 * i)), {});
    }
}

// Five views of `w` x `h`, every pixel `colour`.
void write_solid_views(const test::TempDir& dir, PixelFormat f, std::size_t w, std::size_t h,
                       const Color& colour) {
    for (int i = 1; i <= 5; ++i) {
        write_image(dir.file(std::to_string(i) + "." + views_format(f)), Image(w, h, f, colour),
                    {});
    }
}

EngineJob small_job(PixelFormat f, const std::string& tpos = "ext") {
    EngineJob job;
    job.hppi = 600;
    job.vppi = 100;
    job.lpic = 40;
    job.fw = 20;
    job.fh = 10;
    job.marginh = 2;
    job.direction = "LR";
    job.imformat = views_format(f);
    job.tpos = tpos;
    return job;
}

PressJob press_run(const EngineJob& job, const PressOptions& o, const std::string& seq,
                   const std::string& out, std::size_t band_rows = 0) {
    test::ScriptedPrompt prompt;
    return stream_press_job(job, o, "job.txt", seq, prompt, {}, StreamedOutput{out, "", band_rows});
}

void plain_run(const EngineJob& job, const std::string& seq, const std::string& out) {
    test::ScriptedPrompt prompt;
    (void)stream_job(job, seq, prompt, {}, StreamedOutput{out, "", 0});
}

TEST(PressRun, ABleedPrintIsThePrintOfItsBleedBox) {
    // Views of each bleed box's aspect fill it: 20 x 10, 21 x 11 and 24 x 14 mm.
    const struct {
        double bleed;
        std::size_t w, h;
    } boxes[] = {{0.0, 40, 20}, {0.5, 42, 22}, {2.0, 48, 28}};
    for (const PixelFormat f : {test::kRGB8, kCMYK8, test::kRGB16}) {
        for (const char* tpos : {"ext", "ec", "int"}) {
            const EngineJob job = small_job(f, tpos);
            for (const auto& [bleed, w, h] : boxes) {
                test::TempDir seq;
                write_random_views(seq, f, w, h);
                const std::string what = f.name() + " " + tpos + " bleed " + std::to_string(bleed);
                test::TempDir out;
                EngineJob box = job;
                box.fw = job.fw + 2.0 * bleed;
                box.fh = job.fh + 2.0 * bleed;
                plain_run(box, seq.path().string(), out.file("box.tif"));
                for (const std::size_t band_rows : {std::size_t{0}, std::size_t{7}}) {
                    const PressJob p =
                        press_run(job, PressOptions{bleed, false, false}, seq.path().string(),
                                  out.file("bleed.tif"), band_rows);
                    ASSERT_TRUE(test::read_file(out.file("bleed.tif")) ==
                                test::read_file(out.file("box.tif")))
                        << what;
                    EXPECT_EQ(p.layout.has_value(), bleed != 0.0) << what;
                }
            }
            // No option at all: today's print of the job itself.
            test::TempDir seq;
            write_random_views(seq, f, 48, 28);
            test::TempDir out;
            plain_run(job, seq.path().string(), out.file("plain.tif"));
            press_run(job, PressOptions{}, seq.path().string(), out.file("none.tif"));
            EXPECT_TRUE(test::read_file(out.file("plain.tif")) ==
                        test::read_file(out.file("none.tif")))
                << f.name() << " " << tpos;
        }
    }
}

TEST(PressRun, TheTrimIsTheBleedBoxLessTheBleedOnThePixelGrid) {
    test::TempDir seq;
    write_random_views(seq, test::kRGB8, 48, 28);
    test::TempDir out;
    const EngineJob job = small_job(test::kRGB8);
    const PressJob p =
        press_run(job, PressOptions{2.0, false, false}, seq.path().string(), out.file("p.tif"));
    ASSERT_TRUE(p.layout);
    const PressLayout& l = *p.layout;
    // 2 mm is 47.2 columns at 600 ppi and 7.9 rows at 100 ppi.
    EXPECT_NEAR(static_cast<double>(l.trim.left - l.bleed.left), 47.24, 1.0);
    EXPECT_NEAR(static_cast<double>(l.bleed.right - l.trim.right), 47.24, 1.0);
    EXPECT_EQ(l.trim.top - l.bleed.top, 8);
    EXPECT_EQ(l.bleed.bottom - l.trim.bottom, 8);
    EXPECT_EQ(l.trim_width_mm, 20.0);
    EXPECT_NEAR(l.trim_width_realised_mm(), 20.0, 0.2);
    EXPECT_NEAR(l.trim_height_realised_mm(), 10.0, 0.26);
    EXPECT_TRUE(l.ungrown());
    const DecodedImage im = read_image(out.file("p.tif"));
    EXPECT_EQ(static_cast<std::int64_t>(im.image.width()), l.width);
    EXPECT_EQ(static_cast<std::int64_t>(im.image.height()), l.height);
}

TEST(PressRun, TheWriterIsGivenTheTrimAndBleedBoxesForAPdf) {
    test::TempDir seq;
    write_random_views(seq, test::kRGB8, 48, 28);
    test::TempDir out;
    for (const bool marks : {false, true}) {
        StreamedOutput files{out.file("p.tif"), "", 0};
        WriteOptions seen;
        files.open_print = [&](std::size_t w, std::size_t h, PixelFormat f, const WriteOptions& o) {
            seen = o;
            return open_image_writer(out.file("p.tif"), w, h, f, o);
        };
        test::ScriptedPrompt prompt;
        const PressJob p = stream_press_job(small_job(test::kRGB8), PressOptions{2.0, marks, false},
                                            "job.txt", seq.path().string(), prompt, {}, files);
        ASSERT_TRUE(p.layout && seen.pdf.trim && seen.pdf.bleed);
        const auto same = [](const PdfBox& a, const PixelBox& b) {
            return a.left == static_cast<double>(b.left) && a.top == static_cast<double>(b.top) &&
                   a.right == static_cast<double>(b.right) &&
                   a.bottom == static_cast<double>(b.bottom);
        };
        EXPECT_TRUE(same(*seen.pdf.trim, p.layout->trim)) << marks;
        EXPECT_TRUE(same(*seen.pdf.bleed, p.layout->bleed)) << marks;
        EXPECT_EQ(seen.xres_ppi, 600.0);
    }
}

// The band between the trim and the bleed box holds the views' colour wherever the picture
// covers it, and the background's black and white only where it does not.
TEST(PressRun, TheBandBetweenTrimAndBleedIsPictureWhereTheFitCoversIt) {
    const Color colour{200, 30, 90, 0};
    struct Case {
        std::size_t w, h;  // views
        double bleed;
    };
    // Of the bleed box's aspect; wider (background above and below, in the bleed); taller
    // (background left and right, in the bleed).
    for (const Case c : {Case{48, 28, 2.0}, Case{50, 28, 2.0}, Case{44, 28, 2.0}}) {
        test::TempDir seq;
        write_solid_views(seq, test::kRGB8, c.w, c.h, colour);
        test::TempDir out;
        const PressJob p = press_run(small_job(test::kRGB8), PressOptions{c.bleed, false, false},
                                     seq.path().string(), out.file("p.tif"));
        ASSERT_TRUE(p.layout);
        const PressLayout& l = *p.layout;
        ASSERT_TRUE(l.picture.contains(l.trim)) << c.w;
        const Image im = read_image(out.file("p.tif")).image;
        std::size_t picture = 0;
        std::size_t background = 0;
        for (std::int64_t y = l.bleed.top; y < l.bleed.bottom; ++y) {
            for (std::int64_t x = l.bleed.left; x < l.bleed.right; ++x) {
                if (l.trim.contains(PixelBox{x, y, x + 1, y + 1})) {
                    continue;
                }
                const auto ux = static_cast<std::size_t>(x);
                const auto uy = static_cast<std::size_t>(y);
                // The calibration's filter blends two pixels either side of the picture's edge.
                const bool inside = x >= l.picture.left + 2 && x < l.picture.right - 2 &&
                                    y >= l.picture.top && y < l.picture.bottom;
                const bool outside = x < l.picture.left - 2 || x >= l.picture.right + 2 ||
                                     y < l.picture.top || y >= l.picture.bottom;
                if (inside) {
                    ASSERT_TRUE(test::is_colour(im, ux, uy, colour))
                        << c.w << " at " << x << "," << y;
                    ++picture;
                } else if (outside) {
                    // Stripes and targets: black, white and the targets' greys.
                    ASSERT_FALSE(test::is_colour(im, ux, uy, colour))
                        << c.w << " at " << x << "," << y;
                    ++background;
                }
            }
        }
        EXPECT_GT(picture, 0u);
        EXPECT_EQ(background > 0, c.w != 48) << c.w;
    }
}

TEST(PressRun, BackgroundInsideTheTrimOfABleedIsRefusedWithTheFigure) {
    // 10 x 30 views in a 24 x 14 mm bleed box leave background deep inside a 20 x 10 trim,
    // more than any bleed could hold.
    test::TempDir seq;
    write_random_views(seq, test::kRGB8, 10, 30);
    test::TempDir out;
    const std::string message = test::error_of([&] {
        press_run(small_job(test::kRGB8), PressOptions{2.0, true, false}, seq.path().string(),
                  out.file("p.tif"));
    });
    EXPECT_NE(message.find("With a bleed of 2.0 mm the views' aspect leaves background inside "
                           "the trim: "),
              std::string::npos)
        << message;
    EXPECT_NE(message.find("mm at its left"), std::string::npos) << message;
    EXPECT_NE(message.find("mm at its right"), std::string::npos) << message;
    EXPECT_NE(message.find("Views of the trim's aspect keep it outside the trim (a bleed would "
                           "need"),
              std::string::npos)
        << message;
    EXPECT_TRUE(test::names_in(out.path()).empty());

    // 40 x 30 views are too narrow, 64 x 28 too wide, but a larger bleed holds them: the
    // message says how large (2.5 and 1.43 mm for the views' own aspects; the figure comes
    // from the fitted picture's pixels, up to the tenth and one more for the rounding).
    test::TempDir seq1;
    write_random_views(seq1, test::kRGB8, 40, 30);
    const std::string narrow = test::error_of([&] {
        press_run(small_job(test::kRGB8), PressOptions{2.0, false, false}, seq1.path().string(),
                  out.file("p.tif"));
    });
    EXPECT_NE(narrow.find("mm at its left"), std::string::npos) << narrow;
    EXPECT_NE(narrow.find("A bleed of at least 2.7 mm, or views of the trim's aspect, keep it "
                          "outside the trim."),
              std::string::npos)
        << narrow;
    test::TempDir seq2;
    write_random_views(seq2, test::kRGB8, 64, 28);
    const std::string least = test::error_of([&] {
        press_run(small_job(test::kRGB8), PressOptions{1.0, false, false}, seq2.path().string(),
                  out.file("p.tif"));
    });
    EXPECT_NE(least.find("mm at its bottom"), std::string::npos) << least;
    EXPECT_NE(least.find("A bleed of at least 1.7 mm"), std::string::npos) << least;
    EXPECT_TRUE(test::names_in(out.path()).empty());
    // Without a bleed the print is today's print; the note says where the background lies.
    const PressJob p = press_run(small_job(test::kRGB8), PressOptions{0.0, true, false},
                                 seq2.path().string(), out.file("p.tif"));
    EXPECT_EQ(p.picture_note.rfind("the picture leaves background inside the trim: ", 0), 0u)
        << p.picture_note;
}

TEST(PressRun, TheMemoryEstimateCountsTheBleedAndTheBorders) {
    test::TempDir seq;
    write_random_views(seq, test::kRGB8, 48, 28);
    const EngineJob job = small_job(test::kRGB8);
    const std::string folder = seq.path().string();
    const double plain = press_memory_estimate_bytes(job, PressOptions{}, "job.txt", folder, false);
    const double bleed =
        press_memory_estimate_bytes(job, PressOptions{2.0, false, false}, "job.txt", folder, false);
    const double marks =
        press_memory_estimate_bytes(job, PressOptions{2.0, true, false}, "job.txt", folder, false);
    EXPECT_EQ(plain, streamed_memory_estimate_bytes(job, folder, false));
    EXPECT_EQ(bleed, streamed_memory_estimate_bytes(bleed_job(job, 2.0), folder, false));
    EXPECT_GT(bleed, plain);
    EXPECT_GT(marks, bleed);
}

TEST(PressRun, ABleedOutOfRangeIsRefused) {
    for (const double bleed : {-0.5, 20.5, 1e300}) {
        EXPECT_NE(
            test::error_of([&] { check_bleed(bleed); }).find("it must be between 0 and 20 mm"),
            std::string::npos);
        test::TempDir out;
        EXPECT_NE(test::error_of([&] {
                      press_run(small_job(test::kRGB8), PressOptions{bleed, false, false},
                                out.path().string(), out.file("p.tif"));
                  }).find("out of range"),
                  std::string::npos);
        EXPECT_TRUE(test::names_in(out.path()).empty());
    }
    EXPECT_NO_THROW(check_bleed(0.0));
    EXPECT_NO_THROW(check_bleed(20.0));
}

}  // namespace
}  // namespace trelmo
