// The print computed in bands against the whole canvas laid and calibrated by Interlace: the
// same pixels for every position code, sequence order, pixel format, calibration ratio and
// band height, whether the bands go into one image or stream out one at a time.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>
#include <vector>

#include "base/cancel_token.h"
#include "base/error.h"
#include "seq2print/canvas/interlace.h"
#include "seq2print/run/print_bands.h"
#include "support/pixel_test_util.h"
#include "support/test_support.h"

namespace trelmo {
namespace {

// The worked job's canvas: 600 x 100 ppi (hppi varied), pitch 40, a 20 x 10 mm frame with
// 2 mm margins and six images: 39 frame rows, 8 margin rows (centre marks 2 rows high),
// cells of 12 pixels once cpw is 2.
struct Job {
    double hppi;
    std::string tpos;
};

CanvasGeometry geometry_of(const Job& j, PixelFormat f, std::int64_t nim) {
    test::ScriptedPrompt prompt;
    return canvas_geometry(40, nim, f, 10, 20, 2, j.hppi, 100, j.tpos, 7, prompt);
}

// The reference: the whole canvas built and calibrated step by step.
struct Reference {
    Image canvas;
    Image print;
    double lpic = 0.0;
};

Reference reference(const Job& j, const std::vector<Image>& picture) {
    test::ScriptedPrompt prompt;
    Interlace inter(40, static_cast<std::int64_t>(picture.size()), picture[0].format(), 10, 20, 2,
                    j.hppi, 100, j.tpos, 7, prompt);
    inter.paste_targets(7, 1, 1);
    inter.interlace(picture);
    Reference r;
    r.canvas = inter.im;
    inter.calibrate(40, j.hppi);
    r.print = std::move(inter.im);
    r.lpic = inter.lpic;
    return r;
}

// Gathers a streamed print and canvas into whole images, checking the order of the bands.
struct Gathered {
    Image print;
    Image canvas;
    std::size_t next_row = 0;
    std::size_t bands = 0;
};

Gathered gather(const PrintBands& bands) {
    Gathered g;
    g.print = Image(bands.print_width(), bands.height(), bands.format());
    g.canvas = Image(bands.canvas_width(), bands.height(), bands.format());
    stream_print(bands, true,
                 [&](std::size_t y0, std::size_t rows, const std::uint8_t* print,
                     const std::uint8_t* canvas) {
                     EXPECT_EQ(y0, g.next_row);
                     std::memcpy(g.print.row(y0), print, rows * g.print.row_bytes());
                     std::memcpy(g.canvas.row(y0), canvas, rows * g.canvas.row_bytes());
                     g.next_row = y0 + rows;
                     ++g.bands;
                 });
    return g;
}

// A picture of `nim` random images of `cells` x `rows` pixels.
std::vector<Image> picture_of(PixelFormat f, std::size_t nim, std::size_t cells, std::size_t rows,
                              std::uint32_t seed) {
    std::vector<Image> seq;
    for (std::size_t i = 0; i < nim; ++i) {
        seq.push_back(test::random_image(cells, rows, f, seed + static_cast<std::uint32_t>(i)));
    }
    return seq;
}

TEST(PrintBands, EqualTheWholeCanvasLaidAndCalibrated) {
    // hppi 420, 480 and 600 with cpw 2: calibration ratios 0.875, 1 and 1.25. Every position
    // code, and one the program does not know (sized as "ext", placed as "int").
    std::vector<Job> jobs;
    for (double hppi : {420.0, 480.0, 600.0}) {
        for (const char* tpos : {"ext", "int", "ec", "zz"}) {
            jobs.push_back({hppi, tpos});
        }
    }
    // Band heights: one row, bands that end inside the centre marks (rows 0-1), inside the
    // margin (rows 0-7) and inside the picture, and the default.
    const std::vector<std::size_t> band_rows = {1, 3, 7, 0};
    std::uint32_t seed = 1;
    std::vector<PixelFormat> formats = test::all_formats();
    formats.push_back(PixelFormat{ColorType::CMYK, 8});
    formats.push_back(PixelFormat{ColorType::CMYK, 16});
    for (PixelFormat f : formats) {
        for (const Job& j : jobs) {
            // A picture narrower and shorter than the frame (offsets on both axes), and the
            // same images in the opposite order.
            std::vector<Image> picture = picture_of(f, 6, 21, 30, seed);
            seed += 6;
            for (int order = 0; order < 2; ++order) {
                if (order == 1) {
                    std::reverse(picture.begin(), picture.end());
                }
                const Reference ref = reference(j, picture);
                for (std::size_t rows : band_rows) {
                    const PrintBands bands(geometry_of(j, f, 6), picture, 40, j.hppi, rows);
                    const std::string what = f.name() + " hppi " + std::to_string(j.hppi) + " " +
                                             j.tpos + " order " + std::to_string(order) +
                                             " bands of " + std::to_string(bands.band_rows());
                    ASSERT_EQ(bands.realised_lpic(), ref.lpic) << what;
                    const Image whole = render_print(bands);
                    ASSERT_TRUE(whole == ref.print) << what;
                    ASSERT_TRUE(render_canvas(bands) == ref.canvas) << what;
                    const Gathered g = gather(bands);
                    EXPECT_EQ(g.next_row, bands.height()) << what;
                    EXPECT_EQ(g.bands, bands.band_count()) << what;
                    ASSERT_TRUE(g.print == ref.print) << what;
                    ASSERT_TRUE(g.canvas == ref.canvas) << what;
                }
            }
        }
    }
}

TEST(PrintBands, PicturesOfOtherShapesAndMixedFormats) {
    const Job j{600, "ext"};
    struct Case {
        std::size_t nim, cells, rows;
        const char* what;
    };
    const std::vector<Case> cases = {
        {6, 31, 39, "as large as the frame"},
        {6, 24, 26, "odd offsets on both axes"},
        {5, 24, 39, "five images: cpw 3"},
        {2, 10, 5, "a stereo pair"},
        {1, 8, 39, "one image"},
    };
    for (const Case& c : cases) {
        std::vector<Image> picture = picture_of(test::kRGB8, c.nim, c.cells, c.rows, 40);
        if (c.nim > 1) {
            picture[1] = test::random_image(c.cells, c.rows, test::kL16, 41);  // converted
        }
        const Reference ref = reference(j, picture);
        for (std::size_t rows : {std::size_t{1}, std::size_t{4}, std::size_t{0}}) {
            const PrintBands bands(geometry_of(j, test::kRGB8, static_cast<std::int64_t>(c.nim)),
                                   picture, 40, j.hppi, rows);
            EXPECT_TRUE(render_print(bands) == ref.print) << c.what << ", bands of " << rows;
            EXPECT_TRUE(gather(bands).print == ref.print) << c.what << ", bands of " << rows;
        }
    }
}

TEST(PrintBands, AFailingSinkStopsTheStreamWithItsError) {
    const Job j{600, "ext"};
    const std::vector<Image> picture = picture_of(test::kRGB8, 6, 21, 30, 3);
    const PrintBands bands(geometry_of(j, test::kRGB8, 6), picture, 40, j.hppi, 2);
    std::size_t calls = 0;
    const std::string message = test::error_of([&] {
        stream_print(bands, false,
                     [&](std::size_t y0, std::size_t, const std::uint8_t*, const std::uint8_t*) {
                         ++calls;
                         if (y0 >= 10) {
                             throw Error("disk full");
                         }
                     });
    });
    EXPECT_EQ(message, "disk full");
    EXPECT_EQ(calls, 6u);  // bands from rows 0, 2, ..., 10: none after the failing one
}

// A cancel stops the bands at the next band, not at the end of all of them: after it, only
// the bands already being computed finish (at most those in flight), none reaches the sink,
// and the run throws Cancelled. Measured on 410 bands of one row, cancelled at the tenth.
TEST(PrintBands, ACancelStopsTheWorkAtTheNextBand) {
    test::ScriptedPrompt prompt;
    const CanvasGeometry g =
        canvas_geometry(40, 6, test::kRGB8, 100, 20, 2, 600, 100, "ext", 7, prompt);
    const std::vector<Image> picture = picture_of(test::kRGB8, 6, 21, 394, 5);
    const PrintBands bands(g, picture, 40, 600, 1);
    ASSERT_EQ(bands.band_count(), 410u);
    const std::size_t in_flight = bands_in_flight();
    ASSERT_LT(in_flight + 10, 410u) << "too many workers to tell the faults apart";

    // Into one image: every band done is told to the progress.
    struct CancelAtTen final : Progress {
        CancelToken token;
        std::atomic<std::size_t> done{0};
        std::atomic<std::size_t> after{0};
        void update(double) noexcept override {
            if (token.cancelled()) {
                ++after;
            } else if (++done == 10) {
                token.cancel();
            }
        }
    } progress;
    EXPECT_THROW(render_print(bands, progress, progress.token), Cancelled);
    EXPECT_LE(progress.after.load(), in_flight);

    // Streamed: the bands begun after the cancel, and those handed over.
    CancelToken cancel;
    std::atomic<std::size_t> begun_after{0};
    std::size_t sunk = 0;
    std::size_t sunk_after = 0;
    EXPECT_THROW(stream_print(
                     bands, true,
                     [&](std::size_t, std::size_t, const std::uint8_t*, const std::uint8_t*) {
                         sunk_after += cancel.cancelled() ? 1 : 0;
                         if (++sunk == 10) {
                             cancel.cancel();
                         }
                     },
                     no_progress(),
                     [&](std::size_t) {
                         if (cancel.cancelled()) {
                             ++begun_after;
                         }
                     },
                     cancel),
                 Cancelled);
    EXPECT_EQ(sunk, 10u);
    EXPECT_EQ(sunk_after, 0u);
    EXPECT_LE(begun_after.load(), in_flight);
}

// The rows of one band, print and canvas, computed from `picture`.
std::vector<std::uint8_t> band_bytes(const CanvasGeometry& g, const std::vector<Image>& picture,
                                     std::size_t band_rows, std::size_t index) {
    const PrintBands bands(g, picture, 40, 600, band_rows);
    const std::size_t bpp = bands.format().bytes_per_pixel();
    const std::size_t print_stride = bands.print_width() * bpp;
    const std::size_t canvas_stride = bands.canvas_width() * bpp;
    std::vector<std::uint8_t> out((print_stride + canvas_stride) * bands.band_rows());
    PrintBands::Scratch scratch = bands.make_scratch();
    bands.compute(index, scratch, out.data(), print_stride,
                  out.data() + print_stride * bands.band_rows(), canvas_stride);
    return out;
}

// `picture` with every row from `from` down replaced by other samples.
std::vector<Image> spoilt_from(std::vector<Image> picture, std::size_t from) {
    for (Image& im : picture) {
        const Image noise = test::random_image(im.width(), im.height(), im.format(), 99);
        for (std::size_t y = from; y < im.height(); ++y) {
            std::memcpy(im.row(y), noise.row(y), im.row_bytes());
        }
    }
    return picture;
}

// A streamed run computes a band once the views have the rows picture_rows_needed names: the
// band must use no row below them (else it would read rows still being decoded), and it uses
// the last of them (else the run waits longer than it must). Shown by spoiling the picture
// from that row, or from the row before, and computing the band again.
TEST(PrintBands, EachBandNeedsExactlyThePictureRowsItSays) {
    struct Case {
        std::string tpos;
        std::size_t picture_rows;  // of a 39-row frame below 8 margin rows
        std::size_t band_rows;
    };
    const Case cases[] = {{"ext", 39, 1}, {"int", 30, 3}, {"ec", 25, 7}, {"ext", 12, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tpos + ", " + std::to_string(c.picture_rows) + " picture rows, bands of " +
                     std::to_string(c.band_rows));
        const CanvasGeometry g = geometry_of(Job{600, c.tpos}, test::kRGB8, 6);
        const std::vector<Image> picture = picture_of(test::kRGB8, 6, 21, c.picture_rows, 8);
        const PrintBands bands(g, picture, 40, 600, c.band_rows);
        std::size_t used = 0;
        for (std::size_t i = 0; i < bands.band_count(); ++i) {
            const std::size_t needed = bands.picture_rows_needed(i);
            ASSERT_LE(needed, c.picture_rows) << "band " << i;
            const std::vector<std::uint8_t> clean = band_bytes(g, picture, c.band_rows, i);
            EXPECT_TRUE(band_bytes(g, spoilt_from(picture, needed), c.band_rows, i) == clean)
                << "band " << i << " reads below row " << needed;
            if (needed > 0) {
                EXPECT_FALSE(band_bytes(g, spoilt_from(picture, needed - 1), c.band_rows, i) ==
                             clean)
                    << "band " << i << " does not use row " << needed - 1;
            }
            used = std::max(used, needed);
        }
        EXPECT_EQ(used, c.picture_rows);
    }
}

TEST(PrintBands, AnEmptyPictureOrATooNarrowCanvasIsAnError) {
    const Job j{600, "int"};
    EXPECT_THROW(PrintBands(geometry_of(j, test::kRGB8, 6), {}, 40, 600), Error);
    CanvasGeometry narrow = geometry_of(j, test::kRGB8, 6);
    narrow.width_px = 1;
    const std::vector<Image> picture = picture_of(test::kRGB8, 6, 1, 1, 1);
    EXPECT_THROW(PrintBands(narrow, picture, 40, 600), Error);
}

// The estimate made before the picture is read is what the bands of the run then hold: the
// scratch rows the calibration works in, the print rows and the canvas rows of one band.
TEST(PrintBands, TheBandBytesEstimatedBeforeThePictureAreTheBandsHeld) {
    for (const PixelFormat f : {PixelFormat{ColorType::L, 8}, PixelFormat{ColorType::RGB, 8},
                                PixelFormat{ColorType::RGBA, 16}}) {
        for (const double hppi : {600.0, 720.0, 2400.0}) {
            SCOPED_TRACE(::testing::Message() << f.channels() << " channels, " << hppi);
            const CanvasGeometry g = geometry_of(Job{hppi, "ext"}, f, 6);
            const PrintBands bands(g, picture_of(f, 6, 10, 39, 3), 40, 600);
            const std::size_t bpp = f.bytes_per_pixel();
            const std::size_t print = bands.band_rows() * bands.print_width() * bpp;
            const std::size_t canvas = bands.band_rows() * bands.canvas_width() * bpp;
            const std::size_t scratch = bands.make_scratch().extended.size();
            EXPECT_EQ(print_band_bytes(g, 40, 600, false), scratch + print);
            EXPECT_EQ(print_band_bytes(g, 40, 600, true), scratch + print + canvas);
        }
    }
}

}  // namespace
}  // namespace trelmo
