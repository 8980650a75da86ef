// The print in bands: the two base rows, one band's composition and calibration, and the
// runs over all bands (into one image, or streamed in order through a pipeline on oneTBB).
#include "seq2print/print_bands.h"

#include <oneapi/tbb/blocked_range.h>
#include <oneapi/tbb/concurrent_queue.h>
#include <oneapi/tbb/enumerable_thread_specific.h>
#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/parallel_pipeline.h>
#include <oneapi/tbb/task_arena.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <tuple>

#include "base/error.h"
#include "imaging/image_ops.h"
#include "seq2print/calibrate.h"
#include "seq2print/seqp.h"
#include "seq2print/strip_interlace.h"
#include "seq2print/targets.h"

namespace trelmo {

namespace {

// Computes a print one horizontal band of rows at a time, so the uncalibrated canvas need not
// exist as a whole. The constructor works out what the bands share: the picture's place, two base
// rows and the band height. After that, compute is const and works in the caller's Scratch, which
// lets bands run on several threads and in any order. It builds background and picture rows in the
// scratch, then calibrates them into the print. render_print, render_canvas and stream_print
// differ in where these rows go and who owns the buffers.
constexpr std::size_t kBandBytes = std::size_t{4} << 20;

const std::vector<Image>& checked_picture(const std::vector<Image>& picture) {
    if (picture.empty()) {
        throw Error("There is no sequence image to interlace.");
    }
    return picture;
}

// Both dimensions are tested before use as std::size_t, where -1 would become a huge size. The
// constructor relies on this for height_ too, though only the width is returned.
std::size_t checked_canvas_width(const CanvasGeometry& g, double lpic, double print_den) {
    if (g.width_px < 0 || g.canvas_heightp < 0) {
        throw Error(canvas_description(g) + " cannot be created: its size is negative.");
    }
    const auto w = static_cast<std::size_t>(g.width_px);
    check_calibration(w, lpic * static_cast<double>(g.cs), print_den);
    // The canvas's row must be addressable, as the whole canvas's would be.
    (void)Image::checked_byte_size(w, 1, g.mode);
    return w;
}

}  // namespace

// Keeps a pointer to picture, not a copy, so the vector must outlive this object. The checks sit
// in the initialisers, so an empty sequence throws before the body calls picture.front().
PrintBands::PrintBands(const CanvasGeometry& g, const std::vector<Image>& picture, double lpic,
                       double print_den, std::size_t band_rows)
    : g_(g),
      picture_(&checked_picture(picture)),
      canvas_width_(checked_canvas_width(g, lpic, print_den)),
      height_(static_cast<std::size_t>(g.canvas_heightp)),
      calibration_(canvas_width_, g.mode, lpic * static_cast<double>(g.cs), print_den) {
    const Image& first = picture.front();
    at_ = place_picture(g_, static_cast<std::int64_t>(first.width()),
                        static_cast<std::int64_t>(first.height()));
    std::tie(pic_x0_, pic_x1_) =
        laid_columns(canvas_width_, height_, picture, g_.cpw, at_.hor_offset, at_.ver_offset);
    std::tie(pic_y0_, pic_y1_) =
        laid_rows(canvas_width_, height_, picture, g_.cpw, at_.hor_offset, at_.ver_offset);

    // The target with its centre marks: cmh rows of marks, one plain row, cmh rows of marks.
    const auto cmh = static_cast<std::size_t>(std::max<std::int64_t>(0, g_.marginvp / 3));
    const std::size_t target_rows = std::min(height_, 2 * cmh + 1);
    // Row 0 of this short target carries the marks when there are any, row cmh never does.
    const Image t = target(
        TargetCanvas{target_rows, g_.cpw, static_cast<double>(g_.cs), g_.mode, g_.marginvp},
        g_.nsteps, 1.0, 1.0);
    // For marginvp = 30, cmh is 10 and the full target needs 21 rows. On a lower canvas cmh_
    // becomes 0, in_marks is then false for every row, and compute uses base row 1 alone.
    cmh_ = target_rows == 2 * cmh + 1 ? cmh : 0;

    // Row 0: background, targets and marks; row 1: background and targets.
    base_rows_ = Image(canvas_width_, 2, g_.mode);
    if (canvas_width_ > 0) {
        const seqp background(g_.mode, g_.nim == 2 ? "edge" : "center", g_.nim, g_.canvas_ncells,
                              1);
        interlace(base_rows_, background.im, g_.cpw, 0, 0);
        // The copy must come before the targets are pasted: row 1 needs the same background, but
        // not the marks that go into row 0.
        std::memcpy(base_rows_.row(1), base_rows_.row(0), base_rows_.row_bytes());
        if (target_rows > 0) {
            const Image mark_row = crop(t, Box{0, 0, static_cast<std::int64_t>(t.width()), 1});
            const auto plain_y = static_cast<std::int64_t>(cmh_);
            const Image plain_row =
                crop(t, Box{0, plain_y, static_cast<std::int64_t>(t.width()), plain_y + 1});
            for (const std::int64_t x :
                 target_columns(static_cast<std::int64_t>(canvas_width_),
                                static_cast<std::int64_t>(t.width()), g_.cs)) {
                paste(base_rows_, mark_row, x, 0);
                paste(base_rows_, plain_row, x, 1);
            }
        }
    }

    const std::size_t row_bytes = std::max<std::size_t>(
        1, std::max(print_width(), canvas_width_) * g_.mode.bytes_per_pixel());
    // A band_rows of 0 means a choice by kBandBytes: a row of 30000 bytes gives 4194304 / 30000 =
    // 139 rows. A row longer than kBandBytes gives 0, which the clamp raises to 1.
    band_rows_ = band_rows != 0 ? band_rows : kBandBytes / row_bytes;
    band_rows_ = std::clamp<std::size_t>(band_rows_, 1, std::max<std::size_t>(height_, 1));

    // Calibration scales cs by its factor, and the realised density follows from the scaled value:
    // cs = 12 with a factor of 1.25 gives 15, and print_den = 720 then gives 48.
    realised_cs_ = static_cast<double>(g_.cs) * calibration_.factor();
    realised_lpic_ = (1.0 / realised_cs_) * print_den;
}

// Rounds up so that a short last band is counted: 1000 rows in bands of 139 give 8, the last with
// 27 rows. A height of 0 gives no bands.
std::size_t PrintBands::band_count() const {
    return (height_ + band_rows_ - 1) / band_rows_;
}

std::size_t PrintBands::band_bytes(bool with_canvas) const {
    const std::size_t bpp = g_.mode.bytes_per_pixel();
    std::size_t row = (calibration_.extended_pixels() + print_width()) * bpp;
    if (with_canvas) {
        row += canvas_width_ * bpp;
    }
    return row * band_rows_;
}

// The subtraction cannot wrap, because cmh_ is above 0 only when height_ is at least 2 * cmh_ + 1.
// With 100 rows and cmh_ = 10, rows 0 to 9 and 90 to 99 carry marks.
bool PrintBands::in_marks(std::size_t y) const {
    return y < cmh_ || y >= height_ - cmh_;
}

// Prepares each extended row once, for reuse by band after band. compute does not call prepare, so
// its scratch must come from here, and two threads must not share one because compute writes into
// it.
PrintBands::Scratch PrintBands::make_scratch() const {
    Scratch s;
    const std::size_t stride = calibration_.extended_pixels() * g_.mode.bytes_per_pixel();
    s.extended.resize(stride * band_rows_);
    for (std::size_t r = 0; r < band_rows_; ++r) {
        calibration_.prepare(s.extended.data() + r * stride);
    }
    return s;
}

// Both output buffers start at the band's first row, not the canvas's, and only the band's own
// rows are written. That is why render_print can pass a place inside the final image, even for a
// short last band.
void PrintBands::compute(std::size_t index, Scratch& scratch, std::uint8_t* print,
                         std::size_t print_stride, std::uint8_t* canvas,
                         std::size_t canvas_stride) const {
    const std::size_t y0 = index * band_rows_;
    const std::size_t y1 = std::min(height_, y0 + band_rows_);
    const std::size_t bpp = g_.mode.bytes_per_pixel();
    const std::size_t stride = calibration_.extended_pixels() * bpp;
    const std::size_t row_bytes = canvas_width_ * bpp;
    std::uint8_t* const rows = scratch.extended.data() + calibration_.pad() * bpp;

    // Background and targets, only where the picture will not cover them.
    const auto px0 = static_cast<std::size_t>(pic_x0_) * bpp;
    const auto px1 = static_cast<std::size_t>(pic_x1_) * bpp;
    for (std::size_t y = y0; y < y1; ++y) {
        std::uint8_t* row = rows + (y - y0) * stride;
        const std::uint8_t* base = base_rows_.row(in_marks(y) ? 0 : 1);
        const auto sy = static_cast<std::int64_t>(y);
        // Only the margins are copied here: with 8-bit RGB, 1000 columns and a picture over
        // columns 100 to 899, these are bytes 0 to 299 and 2700 to 2999. The gap can still hold
        // pixels of an earlier band, so interlace_rows has to overwrite all of it.
        if (sy >= pic_y0_ && sy < pic_y1_ && px0 < px1) {
            std::memcpy(row, base, px0);
            std::memcpy(row + px1, base + px1, row_bytes - px1);
        } else {
            std::memcpy(row, base, row_bytes);
        }
    }
    interlace_rows(rows, stride, static_cast<std::int64_t>(y0), static_cast<std::int64_t>(y1),
                   canvas_width_, height_, g_.mode, *picture_, g_.cpw, at_.hor_offset,
                   at_.ver_offset);
    for (std::size_t y = y0; y < y1; ++y) {
        const std::uint8_t* row = rows + (y - y0) * stride;
        if (canvas != nullptr) {
            std::memcpy(canvas + (y - y0) * canvas_stride, row, row_bytes);
        }
        calibration_.run(row - calibration_.pad() * bpp, print + (y - y0) * print_stride);
    }
}

Image render_print(const PrintBands& bands, Progress& progress) {
    Image out(bands.print_width(), bands.height(), bands.format());
    const std::size_t n = bands.band_count();
    tbb::enumerable_thread_specific<PrintBands::Scratch> scratch(
        [&bands] { return bands.make_scratch(); });
    std::atomic<std::size_t> done{0};
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, n, 1),
                      [&](const tbb::blocked_range<std::size_t>& r) {
                          PrintBands::Scratch& s = scratch.local();
                          for (std::size_t i = r.begin(); i != r.end(); ++i) {
                              bands.compute(i, s, out.row(i * bands.band_rows()), out.row_bytes(),
                                            nullptr, 0);
                              // Counts finished bands, since bands can end in any order and the
                              // index does not tell how many are done. Calls come from several
                              // threads, and a smaller fraction can arrive after a larger one.
                              progress.update(static_cast<double>(++done) /
                                              static_cast<double>(n));
                          }
                      });
    return out;
}

Image render_canvas(const PrintBands& bands) {
    Image canvas(bands.canvas_width(), bands.height(), bands.format());
    // compute always writes a print, so it gets room for one band, which the next band overwrites;
    // only the canvas is kept.
    std::vector<std::uint8_t> print(bands.print_width() * bands.format().bytes_per_pixel() *
                                    bands.band_rows());
    PrintBands::Scratch s = bands.make_scratch();
    for (std::size_t i = 0; i < bands.band_count(); ++i) {
        bands.compute(i, s, print.data(), bands.print_width() * bands.format().bytes_per_pixel(),
                      canvas.row(i * bands.band_rows()), canvas.row_bytes());
    }
    return canvas;
}

void stream_print(const PrintBands& bands, bool with_canvas, const BandSink& sink,
                  Progress& progress) {
    struct Band {
        std::size_t index = 0;
        std::vector<std::uint8_t> print;
        std::vector<std::uint8_t> canvas;
        PrintBands::Scratch scratch;
    };
    const std::size_t bpp = bands.format().bytes_per_pixel();
    const std::size_t print_stride = bands.print_width() * bpp;
    const std::size_t canvas_stride = bands.canvas_width() * bpp;
    const std::size_t n = bands.band_count();
    // Two bands per thread in flight keep every core busy while the writer takes one.
    const auto tokens = static_cast<std::size_t>(
        2 * std::max(1, tbb::this_task_arena::max_concurrency()));

    std::vector<std::unique_ptr<Band>> owned;  // touched by the serial input stage only
    tbb::concurrent_queue<Band*> free_bands;
    std::size_t next = 0;
    tbb::parallel_pipeline(
        tokens,
        tbb::make_filter<void, Band*>(tbb::filter_mode::serial_in_order,
                                      [&](tbb::flow_control& fc) -> Band* {
                                          if (next == n) {
                                              fc.stop();
                                              return nullptr;
                                          }
                                          Band* b = nullptr;
                                          // Reuses a band the sink has finished with before making
                                          // a new one. The last stage hands a band back before its
                                          // token is released, so no more bands are made than
                                          // there are tokens: 16 for a concurrency of 8.
                                          if (!free_bands.try_pop(b)) {
                                              owned.push_back(std::make_unique<Band>());
                                              b = owned.back().get();
                                          }
                                          b->index = next++;
                                          return b;
                                      }) &
            tbb::make_filter<Band*, Band*>(
                tbb::filter_mode::parallel,
                [&](Band* b) {
                    // An empty print marks a band not used before. Its buffers are made here, in
                    // the parallel stage, which keeps the serial input stage short; later rounds
                    // reuse them together with the prepared scratch.
                    if (b->print.empty()) {
                        b->print.resize(print_stride * bands.band_rows());
                        if (with_canvas) {
                            b->canvas.resize(canvas_stride * bands.band_rows());
                        }
                        b->scratch = bands.make_scratch();
                    }
                    bands.compute(b->index, b->scratch, b->print.data(), print_stride,
                                  with_canvas ? b->canvas.data() : nullptr, canvas_stride);
                    return b;
                }) &
            tbb::make_filter<Band*, void>(tbb::filter_mode::serial_in_order, [&](Band* b) {
                const std::size_t y0 = b->index * bands.band_rows();
                const std::size_t rows = std::min(bands.band_rows(), bands.height() - y0);
                // Bands arrive in index order, so the sink gets the rows from top to bottom. The
                // pointers are good only during the call: the push below lets a later band
                // overwrite the buffers.
                sink(y0, rows, b->print.data(), with_canvas ? b->canvas.data() : nullptr);
                progress.update(static_cast<double>(b->index + 1) / static_cast<double>(n));
                free_bands.push(b);
            }));
}

}  // namespace trelmo
