// Simulated views through the lens sheet: prints made by the engine from solid-colour views
// give each colour back at its strip centre, in the order the eye meets them; a sheet of
// another pitch gives the bands of the beat; the geometry agrees with the canvas the engine
// builds; a print of the wrong size or a senseless pitch is refused with a clear message.
#include <gtest/gtest.h>
#include <tiffio.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/error.h"
#include "imaging/codecs/codec.h"
#include "imaging/image_ops.h"
#include "imaging/orientation.h"
#include "seq2print/canvas/interlace.h"
#include "seq2print/preview/lens_view.h"
#include "seq2print/preview/print_file_reduction.h"
#include "seq2print/preview/print_geometry.h"
#include "seq2print/run/job_run.h"
#include "support/pixel_test_util.h"
#include "support/test_support.h"

namespace trelmo {
namespace {

using test::kRGB8;

// Checks, without any hardware, that a print seen through a lens sheet shows the right image at
// each tested eye position. The usual path is that make_job describes a small print, solid_print
// or random pixels supply it, print_geometry works out its layout without looking at a pixel, and
// lens_columns with simulated_view pick out what one eye position sees. Print and geometry must
// come from the same job, view count and picture size, since a print of another size is refused.
// Solid colours turn a wrong strip into a wrong colour; random pixels serve where two routes must
// agree exactly. Further tests cover copies with fewer rows, made in memory, row by row or from a
// file, then display size, view counts and refused input.
EngineJob make_job(double hppi, double lpic, double fw, const std::string& tpos = "ext") {
    EngineJob job;
    job.hppi = hppi;
    job.vppi = 100;
    job.lpic = lpic;
    job.fw = fw;
    job.fh = 10;
    job.marginh = 2;
    job.tpos = tpos;
    return job;
}

// A distinct colour for sequence element e (up to 12 elements).
Color colour_of(std::size_t e) {
    // Red rises by 19 as green falls by 19, so neighbours differ by at least 38 over those two
    // channels, whatever blue does. Element 0 is (20, 230, 90) and element 11 is (229, 21, 103),
    // its blue being 871 modulo 256. Beyond element 12 green would drop below zero and wrap in the
    // unsigned cast.
    return Color{static_cast<std::uint16_t>(20 + 19 * e), static_cast<std::uint16_t>(230 - 19 * e),
                 static_cast<std::uint16_t>((90 + 71 * e) % 256), 0};
}

// The print of `job` from `nim` solid-colour views of `picture` cells by rows, made as the
// job run makes it: canvas, targets, picture, calibration.
Image solid_print(const EngineJob& job, std::int64_t nim, FittedSize picture) {
    test::ScriptedPrompt prompt;
    // The step count has to be known before the canvas is built, because the constructor and
    // paste_targets both take it and must be given the same value.
    const int nsteps = target_steps(job.hppi, job.lpic);
    Interlace inter(job.lpic, nim, kRGB8, job.fh, job.fw, job.marginh, job.hppi, job.vppi, job.tpos,
                    nsteps, prompt);
    inter.paste_targets(nsteps, 1, 1);
    std::vector<Image> seq;
    for (std::int64_t e = 0; e < nim; ++e) {
        seq.emplace_back(static_cast<std::size_t>(picture.width),
                         static_cast<std::size_t>(picture.height), kRGB8,
                         colour_of(static_cast<std::size_t>(e)));
    }
    // The strips are laid on the uncalibrated canvas; calibrate then changes the width and pitch
    // of the whole canvas, so it has to come last.
    inter.interlace(seq);
    inter.calibrate(job.lpic, job.hppi);
    // The explicit move is needed because a member of a local object is not moved implicitly on
    // return; without it the whole print would be copied.
    return std::move(inter.im);
}

// Pixels of `view` that are not `c`.
std::size_t count_other(const Image& view, const Color& c) {
    // A view with no pixels also counts 0, so callers check the view's size as well as this count.
    std::size_t n = 0;
    for (std::size_t y = 0; y < view.height(); ++y) {
        for (std::size_t x = 0; x < view.width(); ++x) {
            n += test::is_colour(view, x, y, c) ? 0 : 1;
        }
    }
    return n;
}

// Averages red, green and blue over the whole view, for prints whose calibration leaves a view
// less than uniform. The view must hold at least one pixel, as the sum is divided by the pixel
// count.
std::vector<double> mean_colour(const Image& view) {
    std::vector<double> m(3, 0.0);
    for (std::size_t y = 0; y < view.height(); ++y) {
        for (std::size_t x = 0; x < view.width(); ++x) {
            const std::vector<int> p = test::pixel_at(view, x, y);
            for (std::size_t c = 0; c < 3; ++c) {
                m[c] += p[c];
            }
        }
    }
    for (double& v : m) {
        v /= static_cast<double>(view.width() * view.height());
    }
    return m;
}

// Picks the element with the smallest sum of absolute channel differences. A mean of (30, 220,
// 120) is 10 + 10 + 30 = 50 from element 0 and 9 + 9 + 41 = 59 from element 1, so it gives 0. The
// strict comparison leaves a tie with the lower element.
std::size_t nearest_colour(const std::vector<double>& m, std::int64_t nim) {
    std::size_t best = 0;
    double best_d = 1e30;
    for (std::size_t e = 0; e < static_cast<std::size_t>(nim); ++e) {
        const Color c = colour_of(e);
        double d = 0;
        for (std::size_t i = 0; i < 3; ++i) {
            d += std::abs(m[i] - c[i]);
        }
        if (d < best_d) {
            best_d = d;
            best = e;
        }
    }
    return best;
}

// One row of a test table, shared by the tests of exact ratios, of other ratios and of the canvas
// geometry, so a ratio of 1 is not a rule of the type itself. The picture size is in cells across
// and rows down.
struct RatioOneCase {
    double hppi, lpic, fw;
    std::int64_t nim;
    FittedSize picture;
    const char* tpos;
};

// hppi = lpic * cpw * nim: the calibration ratio is exactly 1.
TEST(LensView, RatioOneGivesEachColourExactlyAtItsStripCentre) {
    // The first row works out as 50 * 2 * 3 = 300, and the stereo pair as 40 * 3 * 2 = 240. A new
    // row must keep this equality or the assertion on right_factor stops the test.
    const RatioOneCase cases[] = {
        {300, 50, 20, 3, {39, 39}, "ext"},    // cpw 2
        {300, 50, 20, 6, {30, 20}, "ec"},     // cpw 1, picture narrower than the frame
        {240, 40, 25, 2, {39, 25}, "int"},    // cpw 3, a stereo pair
        {420, 30, 30, 7, {35, 39}, "ext"},    // cpw 2, seven views
        {300, 60, 16, 5, {37, 30}, "ext"},    // cs 5: a canvas of odd width
        {300, 50, 20, 3, {38, 39}, "weird"},  // unknown code: sized as ext, placed as int
    };
    for (const RatioOneCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.nim) + " views, " + c.tpos);
        const EngineJob job = make_job(c.hppi, c.lpic, c.fw, c.tpos);
        const Image print = solid_print(job, c.nim, c.picture);
        const PrintGeometry g = print_geometry(job, c.nim, c.picture);
        // The exact pixel counts below hold only for a ratio of 1, so a table row that breaks this
        // stops here instead of failing later with a puzzling colour count.
        ASSERT_DOUBLE_EQ(g.right_factor, 1.0);
        for (std::int64_t k = 0; k < c.nim; ++k) {
            const Image view = simulated_view(print, g, lens_columns(g, strip_centre_u(k, c.nim)));
            // One view column per picture cell and one view row per picture row, margins left out.
            // Checking the size first also keeps an empty view from passing the count of wrong
            // pixels below.
            EXPECT_EQ(view.width(), static_cast<std::size_t>(c.picture.width));
            EXPECT_EQ(view.height(), static_cast<std::size_t>(c.picture.height));
            // The eye meets the strips from the right: its first view is the last element.
            EXPECT_EQ(count_other(view, colour_of(static_cast<std::size_t>(c.nim - 1 - k))), 0u)
                << "view " << k + 1;
        }
    }
}

TEST(LensView, OtherRatiosStillShowEachViewNearestItsOwnColour) {
    // The ratio is hppi over lpic * cpw * nim. Both sample job rows have cells of 12 pixels, from
    // 12 views at cpw 1 or 6 views at cpw 2, so both give 600 / 482.4, about 1.24.
    const RatioOneCase cases[] = {
        {300, 49, 20, 3, {39, 39}, "ext"},     // ratio 300 / 294
        {300, 52, 20, 3, {41, 39}, "ext"},     // ratio 300 / 312
        {600, 40.2, 30, 12, {47, 39}, "ext"},  // the sample job's density and pitch
        {600, 40.2, 30, 6, {47, 39}, "int"},
    };
    for (const RatioOneCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.hppi) + "/" + std::to_string(c.lpic));
        const EngineJob job = make_job(c.hppi, c.lpic, c.fw, c.tpos);
        const Image print = solid_print(job, c.nim, c.picture);
        const PrintGeometry g = print_geometry(job, c.nim, c.picture);
        for (std::int64_t k = 0; k < c.nim; ++k) {
            const Image view = simulated_view(print, g, lens_columns(g, strip_centre_u(k, c.nim)));
            // Away from a ratio of 1 the strip edges no longer fall on whole print pixels, so the
            // test asks only that the view's mean lies nearer its own colour than any other
            // element's.
            EXPECT_EQ(nearest_colour(mean_colour(view), c.nim),
                      static_cast<std::size_t>(c.nim - 1 - k))
                << "view " << k + 1;
        }
    }
}

TEST(LensView, GeometryAgreesWithTheCanvasTheEngineBuilds) {
    const RatioOneCase cases[] = {
        {300, 49, 20, 3, {39, 39}, "ext"}, {300, 49, 20, 3, {39, 39}, "ec"},
        {300, 49, 20, 3, {39, 39}, "int"}, {600, 40.2, 80, 12, {126, 709}, "ext"},
        {300, 60, 16, 5, {37, 30}, "ec"},  {1440, 62.3, 20, 12, {49, 39}, "ext"},
    };
    for (const RatioOneCase& c : cases) {
        SCOPED_TRACE(c.tpos);
        const EngineJob job = make_job(c.hppi, c.lpic, c.fw, c.tpos);
        test::ScriptedPrompt prompt;
        const int nsteps = target_steps(job.hppi, job.lpic);
        // No targets or picture are laid here: the sizes compared are settled by construction and
        // calibration alone.
        Interlace inter(job.lpic, c.nim, kRGB8, job.fh, job.fw, job.marginh, job.hppi, job.vppi,
                        job.tpos, nsteps, prompt);
        const PrintGeometry g = print_geometry(job, c.nim, c.picture);
        // The canvas width has to be read before calibrate, which replaces the image; the print's
        // width, height and pitch are read after it.
        EXPECT_EQ(g.canvas_width, static_cast<std::int64_t>(inter.im.width()));
        EXPECT_EQ(g.cs, inter.whole_cs());
        inter.calibrate(job.lpic, job.hppi);
        EXPECT_EQ(g.print_width, static_cast<std::int64_t>(inter.im.width()));
        EXPECT_EQ(g.print_height, static_cast<std::int64_t>(inter.im.height()));
        EXPECT_DOUBLE_EQ(g.print_lpic, inter.lpic);
    }
}

// Phase changes from the last element's colour back to element 0's colour along a row.
int wraps_in_row(const Image& view, std::int64_t nim) {
    int wraps = 0;
    // Starts at 1 so that x - 1 exists, and reads row 0 alone because solid views look the same on
    // all rows. Only the step from last to first counts, so a band is counted once: with two
    // views, elements 1 1 0 0 1 0 give 2.
    for (std::size_t x = 1; x < view.width(); ++x) {
        if (test::is_colour(view, x - 1, 0, colour_of(static_cast<std::size_t>(nim - 1))) &&
            test::is_colour(view, x, 0, colour_of(0))) {
            ++wraps;
        }
    }
    return wraps;
}

TEST(LensView, MismatchedLensPitchGivesTheBeatsBandCount) {
    // A 100-cell picture (2 inches at 50 cells per inch) with two views, ratio exactly 1.
    const EngineJob job = make_job(300, 50, 50.8, "ext");
    // The frame of 50.8 mm is 2 inches, which at 50 cells per inch is exactly 100 cells, so the
    // beat counts in the table come out whole.
    const FittedSize picture{100, 20};
    const Image print = solid_print(job, 2, picture);
    const PrintGeometry g = print_geometry(job, 2, picture);
    ASSERT_DOUBLE_EQ(g.print_lpic, 50.0);
    struct Case {
        double lens_lpic;
        int bands;  // |50 - lens| * 2 inches
    };
    // Two pitches that differ by d lenses per inch drift apart by d whole pitches over an inch. At
    // 47.5 that is 2.5 * 2 = 5 passes through the sequence, and at 50 the lenses stay in step and
    // show no band.
    const Case cases[] = {{50, 0}, {49, 2}, {51, 2}, {48, 4}, {52, 4}, {47.5, 5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lens_lpic);
        // With two views a strip is half a pitch wide, so 0.25 is the middle of the first strip,
        // as far as possible from its edges when the pitches agree.
        const Image view = simulated_view(print, g, lens_columns(g, 0.25, c.lens_lpic));
        // The same 2 inches hold 98 lenses at 49 per inch and 102 at 51; one column more or less
        // is allowed.
        EXPECT_NEAR(static_cast<double>(view.width()), 100.0 * c.lens_lpic / 50.0, 1.0);
        EXPECT_EQ(wraps_in_row(view, 2), c.bands);
    }
}

TEST(LensView, ThePrintsOwnPitchAsALensPitchGivesTheSameColumns) {
    const EngineJob job = make_job(300, 49, 20, "ext");
    const PrintGeometry g = print_geometry(job, 3, FittedSize{38, 39});
    // The pitch passed is the one the geometry reports for the calibrated print, not the job's
    // nominal 49. Naming it must pick the same columns as leaving the lens pitch out.
    for (const double u : {0.1, 0.5, 0.9}) {
        EXPECT_EQ(lens_columns(g, u, g.print_lpic), lens_columns(g, u)) << u;
    }
}

TEST(LensView, ReducedCopyAveragesRowsAndKeepsTheColumns) {
    const EngineJob job = make_job(300, 50, 20, "ext");
    const FittedSize picture{39, 39};
    const Image print = solid_print(job, 3, picture);
    const PrintGeometry g = print_geometry(job, 3, picture);
    const ReducedPrint reduced = reduce_print(print, g, 10);
    EXPECT_EQ(reduced.image.width(), print.width());
    EXPECT_EQ(reduced.image.height(), 10u);
    for (std::int64_t k = 0; k < 3; ++k) {
        // The copy must be viewed with its own geometry: it has 10 rows and no margins, so the
        // geometry of the full print would not match its size.
        const Image view = simulated_view(reduced.image, reduced.geometry,
                                          lens_columns(reduced.geometry, strip_centre_u(k, 3)));
        EXPECT_EQ(view.height(), 10u);
        // Averaging rows of one colour gives that colour back, so the views stay exact even though
        // 39 rows became 10.
        EXPECT_EQ(count_other(view, colour_of(static_cast<std::size_t>(2 - k))), 0u);
    }
    // Rows 0, 10, 20 and 31 of a picture reduced to two rows: (0 + 10) / 2 and (20 + 31) / 2.
    EngineJob tiny = make_job(300, 50, 20, "int");
    // Without margins the print is just the four picture rows, so row y of the image is row y of
    // the picture.
    tiny.marginh = 0;
    tiny.fh = 1.016;  // 4 rows at 100 ppi
    const PrintGeometry tg = print_geometry(tiny, 3, FittedSize{39, 4});
    Image rows(static_cast<std::size_t>(tg.print_width), 4, test::kL8);
    const int values[] = {0, 10, 20, 31};
    for (std::size_t y = 0; y < 4; ++y) {
        for (std::size_t x = 0; x < rows.width(); ++x) {
            rows.row(y)[x] = static_cast<std::uint8_t>(values[y]);
        }
    }
    const ReducedPrint r = reduce_print(rows, tg, 2);
    EXPECT_EQ(test::pixel_at(r.image, 5, 0), (std::vector<int>{5, 5, 5}));
    // The mean of 20 and 31 is 25.5 and must come out as 26, so the reduction rounds instead of
    // cutting off the fraction. Grey reads back as three equal samples.
    EXPECT_EQ(test::pixel_at(r.image, 5, 1), (std::vector<int>{26, 26, 26}));
}

// The reduced copy's geometry: the picture alone, from row 0, its rows reduced to at most
// the limit, the vertical density scaled with them, every column as the print's.
TEST(LensView, TheReducedGeometryIsThePictureOnFewerRows) {
    const EngineJob job = make_job(300, 50, 20, "ext");
    const PrintGeometry g = print_geometry(job, 3, FittedSize{39, 39});
    // Without a top margin in the source, the later check that picture_top becomes 0 would prove
    // nothing.
    ASSERT_GT(g.picture_top, 0);
    struct Case {
        std::size_t max_rows;
        std::int64_t rows;
    };
    // The limit only ever lowers the row count: 900 leaves the 39 rows as they are, and 0 still
    // gives one row, so the copy is not empty.
    for (const Case& c : {Case{10, 10}, Case{39, 39}, Case{900, 39}, Case{0, 1}}) {
        const PrintGeometry r = reduced_geometry(g, c.max_rows);
        EXPECT_EQ(r.picture_rows, c.rows) << c.max_rows;
        EXPECT_EQ(r.print_height, c.rows);
        EXPECT_EQ(r.picture_top, 0);
        // Density falls with the row count so that the picture keeps its physical height: 10 rows
        // at 100 * 10 / 39, about 25.6 per inch, span the same 0.39 inch as 39 rows at 100.
        EXPECT_DOUBLE_EQ(r.vppi, 100.0 * static_cast<double>(c.rows) / 39.0);
        EXPECT_EQ(r.print_width, g.print_width);
        EXPECT_EQ(r.centre_out, g.centre_out);
        EXPECT_EQ(r.picture_left, g.picture_left);
    }
    PrintGeometry empty = g;
    empty.picture_rows = 0;
    // A picture without rows stays without rows, unlike a limit of 0, and keeps its density, as
    // there is no row count to scale by.
    EXPECT_EQ(reduced_geometry(empty, 10).picture_rows, 0);
    EXPECT_EQ(reduced_geometry(empty, 10).vppi, g.vppi);
}

TEST(LensView, ViewsFromTheCopyOnItsSideAreTheSame) {
    const EngineJob job = make_job(300, 49, 20, "ext");
    const PrintGeometry g = print_geometry(job, 3, FittedSize{38, 39});
    // Random pixels make nearly any misplaced row or column show up, which solid colours would
    // hide.
    const Image print = test::random_image(static_cast<std::size_t>(g.print_width),
                                           static_cast<std::size_t>(g.print_height), kRGB8, 9);
    const ReducedPrint reduced = reduce_print(print, g, 30);
    // The copy is turned so that a print column becomes a stored row: 30 wide, one row per print
    // column. A view that takes whole columns can then read them as rows.
    const Image by_column = columns_of(reduced);
    EXPECT_EQ(by_column.width(), 30u);
    EXPECT_EQ(by_column.height(), print.width());
    for (const double u : {0.0, 0.3, 0.99}) {
        for (const std::optional<double> lens :
             {std::optional<double>{}, std::optional<double>{45.0}}) {
            const auto columns = lens_columns(reduced.geometry, u, lens);
            EXPECT_EQ(simulated_view_from_columns(by_column, reduced.geometry, columns),
                      simulated_view(reduced.image, reduced.geometry, columns));
        }
    }
    // The copy that was not turned has its width and height the other way round, and must be
    // refused instead of read as if it were turned.
    EXPECT_THROW(simulated_view_from_columns(reduced.image, reduced.geometry, {0}), Error);
}

TEST(LensView, ReducingRowsAsTheyComeGivesTheSameCopy) {
    const EngineJob job = make_job(300, 49, 20, "ext");
    const FittedSize picture{38, 39};
    const PrintGeometry g = print_geometry(job, 3, picture);
    for (const PixelFormat format : {kRGB8, test::kL16}) {
        const Image print = test::random_image(static_cast<std::size_t>(g.print_width),
                                               static_cast<std::size_t>(g.print_height), format, 5);
        // One row sums the whole picture, 7 does not divide 39 and so gives groups of unequal
        // size, 39 keeps the rows as they are, and 900 asks for more than there are.
        for (const std::size_t rows :
             {std::size_t{1}, std::size_t{7}, std::size_t{39}, std::size_t{900}}) {
            SCOPED_TRACE(rows);
            PrintReducer reducer(g, format, rows);
            for (std::size_t y = 0; y < print.height(); ++y) {
                // Rows go in from the top of the print, margins included, with their index in the
                // print; the reducer itself has to leave out those outside the picture.
                reducer.add_row(y, print.row(y));
            }
            const ReducedPrint streamed = reducer.finish();
            const ReducedPrint whole = reduce_print(print, g, rows);
            EXPECT_EQ(streamed.image, whole.image);
            EXPECT_EQ(streamed.geometry.picture_rows, whole.geometry.picture_rows);
            EXPECT_DOUBLE_EQ(streamed.geometry.vppi, whole.geometry.vppi);
        }
    }
    // A print that ends before its picture does is an error.
    PrintReducer short_read(g, kRGB8, 10);
    const Image row(static_cast<std::size_t>(g.print_width), 1, kRGB8, Color{});
    // Feeds the top margin and five of the 39 picture rows. The shortfall is reported by finish,
    // the point where no more rows can come.
    for (std::int64_t y = 0; y < g.picture_top + 5; ++y) {
        short_read.add_row(static_cast<std::size_t>(y), row.row(0));
    }
    EXPECT_NE(test::error_of([&] { short_read.finish(); }).find("ended before"), std::string::npos);
}

TEST(LensView, APrintFileIsReducedAsItIsRead) {
    test::TempDir dir;
    const EngineJob job = make_job(300, 49, 20, "ext");
    const PrintGeometry g = print_geometry(job, 3, FittedSize{38, 39});
    const PixelFormat cmyk{ColorType::CMYK, 8};
    struct Case {
        PixelFormat format;
        const char* name;
    };
    for (const Case& c : {Case{kRGB8, "print.tif"}, Case{test::kRGB16, "print16.tif"},
                          Case{cmyk, "cmyk.tif"}, Case{test::kL8, "print.png"}}) {
        SCOPED_TRACE(c.name);
        const Image print =
            test::random_image(static_cast<std::size_t>(g.print_width),
                               static_cast<std::size_t>(g.print_height), c.format, 11);
        write_image(dir.file(c.name), print, WriteOptions{});
        // The expected copy is made from the file read back, not from the image in memory, so
        // whatever reading does to a format applies to both sides.
        EXPECT_EQ(reduce_print_file(dir.file(c.name), g, 20).image,
                  reduce_print(read_image(dir.file(c.name)).image, g, 20).image);
    }
    // A frame 30 mm wide instead of 20 gives a print of another width, so the good file written
    // above no longer fits the geometry.
    const PrintGeometry other = print_geometry(make_job(300, 49, 30, "ext"), 3, FittedSize{38, 39});
    const std::string msg =
        test::error_of([&] { reduce_print_file(dir.file("print.tif"), other, 20); });
    EXPECT_NE(msg.find("not the print of this job"), std::string::npos) << msg;
    EXPECT_NE(
        test::error_of([&] { reduce_print_file(dir.file("none.tif"), g, 20); }).find("none.tif"),
        std::string::npos);
}

TEST(LensView, APrintStoredTurnedIsReducedUpright) {
    // Guards: the size check ran on the stored size, so a print stored turned by 90 degrees
    // was refused as "32 x 380 pixels, not the print of this job (380 x 32)".
    test::TempDir dir;
    const EngineJob job = make_job(300, 49, 20, "ext");
    const PrintGeometry g = print_geometry(job, 3, FittedSize{38, 39});
    const Image print = test::random_image(static_cast<std::size_t>(g.print_width),
                                           static_cast<std::size_t>(g.print_height), kRGB8, 5);
    const Image want = reduce_print(print, g, 20).image;
    // Starts at 2 because orientation 1 is the upright case, which the other tests already use.
    for (int o = 2; o <= 8; ++o) {
        SCOPED_TRACE(o);
        // The stored rows that orientation o turns back into the print.
        const int inverse = o == 6 ? 8 : o == 8 ? 6 : o;
        const std::string path = dir.file("print_o" + std::to_string(o) + ".tif");
        write_image(path, apply_orientation(print, inverse), WriteOptions{});
        // Opens the finished file for update so that only its orientation tag changes and the
        // turned pixels stay as written. It must be closed again before reduce_print_file reads
        // it.
        TIFF* t = TIFFOpen(path.c_str(), "r+");
        ASSERT_NE(t, nullptr);
        TIFFSetField(t, TIFFTAG_ORIENTATION, static_cast<std::uint16_t>(o));
        TIFFRewriteDirectory(t);
        TIFFClose(t);
        EXPECT_EQ(reduce_print_file(path, g, 20).image, want);
    }
}

TEST(LensView, APrintStoredTurnedInsideALargerFileIsReducedFromItsPlace) {
    // The print of a job with press marks lies at (left, top) of a larger file; stored turned,
    // each stored pixel is summed where it shows upright, the borders passed over.
    test::TempDir dir;
    const EngineJob job = make_job(300, 49, 20, "ext");
    const PrintGeometry g = print_geometry(job, 3, FittedSize{38, 39});
    const auto pw = static_cast<std::size_t>(g.print_width);
    const auto ph = static_cast<std::size_t>(g.print_height);
    const Image file = test::random_image(pw + 17, ph + 9, kRGB8, 6);
    // Holds the print's left and top offset and the whole file's size, all as seen upright. The
    // borders are 11 and 6 pixels at the sides, 4 and 5 above and below; being unequal, they make
    // a mirrored or swapped offset land on other pixels.
    const PrintInFile at{11, 4, pw + 17, ph + 9};
    const Image print = crop(file, Box{11, 4, 11 + g.print_width, 4 + g.print_height});
    const Image want = reduce_print(print, g, 20).image;
    for (int o = 2; o <= 8; ++o) {
        SCOPED_TRACE(o);
        // Mirrors, the half turn and the two transposes (2, 3, 4, 5 and 7) undo themselves, while
        // the quarter turns 6 and 8 undo each other.
        const int inverse = o == 6 ? 8 : o == 8 ? 6 : o;
        const std::string path = dir.file("file_o" + std::to_string(o) + ".tif");
        write_image(path, apply_orientation(file, inverse), WriteOptions{});
        TIFF* t = TIFFOpen(path.c_str(), "r+");
        ASSERT_NE(t, nullptr);
        TIFFSetField(t, TIFFTAG_ORIENTATION, static_cast<std::uint16_t>(o));
        TIFFRewriteDirectory(t);
        TIFFClose(t);
        // The same place is passed for all orientations because it is given in upright
        // coordinates; the reader must map it to the stored rows.
        EXPECT_EQ(reduce_print_file(path, g, 20, no_progress(), never_cancelled(), at).image, want);
    }
}

TEST(LensView, DisplaySizeShowsThePicturesAspectWithinTheLimits) {
    // The sample job: an 80 x 60 mm picture of 126 cells by 709 rows.
    EngineJob job = make_job(600, 40.2, 80, "ext");
    job.fh = 60;
    job.vppi = 300;
    const PrintGeometry g = print_geometry(job, 12, FittedSize{126, 709});
    const DisplaySize d = display_size(g, 1000, 1000);
    EXPECT_EQ(d.height, 709u);
    // The proportions come from the frame in millimetres, not from 126 by 709, since cells are far
    // wider than rows are high. The 709 rows are not stretched to the limit of 1000, and the width
    // comes to about 945.
    EXPECT_NEAR(static_cast<double>(d.width) / d.height, 80.0 / 60.0, 0.01);
    const DisplaySize small = display_size(g, 400, 1000);
    // Here the width is the tighter limit, so the height has to follow it down to about 300.
    EXPECT_EQ(small.width, 400u);
    EXPECT_NEAR(static_cast<double>(small.width) / small.height, 80.0 / 60.0, 0.01);
}

TEST(LensView, ViewCountsThatFitAPrint) {
    // The calibration brings every cell to about hppi / lpic print pixels, so the print's
    // size hardly depends on the number of views: for the sample job 6 and 12 views (cells of
    // 12 pixels) and many others give the same size.
    EngineJob job = make_job(600, 40.2, 80, "ext");
    job.fh = 60;
    job.vppi = 300;
    const PrintGeometry g = print_geometry(job, 12, whole_frame(job));
    const std::vector<std::int64_t> counts =
        fitting_view_counts(job, g.print_width, g.print_height);
    for (const std::int64_t n : {6, 12}) {
        EXPECT_NE(std::find(counts.begin(), counts.end(), n), counts.end()) << n;
    }
    // A width 40 pixels off matches no view count. Neither does a height one row off, since the
    // height comes from the frame, margins and vertical density, which no view count changes.
    EXPECT_TRUE(fitting_view_counts(job, g.print_width + 40, g.print_height).empty());
    EXPECT_TRUE(fitting_view_counts(job, g.print_width, g.print_height - 1).empty());
}

TEST(LensView, BadInputGivesClearErrors) {
    const EngineJob job = make_job(300, 50, 20, "ext");
    const PrintGeometry g = print_geometry(job, 3, FittedSize{39, 39});
    const Image wrong(static_cast<std::size_t>(g.print_width - 6),
                      static_cast<std::size_t>(g.print_height), kRGB8, Color{});
    const std::string size_msg =
        test::error_of([&] { simulated_view(wrong, g, lens_columns(g, 0.5)); });
    EXPECT_NE(size_msg.find("a print of this job with 3 views is " + std::to_string(g.print_width) +
                            " x " + std::to_string(g.print_height)),
              std::string::npos)
        << size_msg;
    // NaN is listed because it compares false with everything, so a plain test for a pitch of zero
    // or less would let it through. The last value is positive and finite but absurdly fine.
    for (const double bad : {0.0, -3.0, std::nan(""), 1e9}) {
        const std::string msg = test::error_of([&] { lens_columns(g, 0.5, bad); });
        EXPECT_NE(msg.find("lens pitch"), std::string::npos) << msg;
    }
    // At 300 pixels and 50 lenses per inch a lens covers 6 pixels, far too few to give 400 views a
    // strip of their own.
    EXPECT_NE(test::error_of([&] {
                  print_geometry(job, 400, FittedSize{39, 39});
              }).find("Sequence too long"),
              std::string::npos);
}

}  // namespace
}  // namespace trelmo
