// The print in bands: the two base rows, one band's composition and calibration, and the
// runs over all bands (into one image, or streamed in order through the engine's pipeline).
#include "seq2print/run/print_bands.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <tuple>

#include "base/error.h"
#include "base/parallel.h"
#include "imaging/image_ops.h"
#include "seq2print/calibration/calibrate.h"
#include "seq2print/canvas/seqp.h"
#include "seq2print/canvas/strip_interlace.h"
#include "seq2print/canvas/targets.h"

namespace trelmo {

namespace {

// Size aimed at for the rows of one default band, counted on the wider of the print row and the
// canvas row. The extended rows kept in a Scratch are not part of it.
constexpr std::size_t kBandBytes = std::size_t{4} << 20;

const std::vector<Image>& checked_picture(const std::vector<Image>& picture) {
    if (picture.empty()) {
        throw Error("There is no sequence image to interlace.");
    }
    return picture;
}

// Rows per band: `requested`, or by default whole groups of the rows the calibration takes
// at once making about kBandBytes of the widest rows; never more than the canvas's rows.
std::size_t choose_band_rows(std::size_t requested, std::size_t print_width,
                             std::size_t canvas_width, PixelFormat mode, std::size_t height) {
    // At least 1, because the default choice below divides by it.
    const std::size_t row_bytes =
        std::max<std::size_t>(1, std::max(print_width, canvas_width) * mode.bytes_per_pixel());
    constexpr std::size_t group = CalibrationRows::kGroupRows;
    // The chained integer divisions round down to whole groups: with rows of 30000 bytes and, say,
    // groups of 8, 4194304 / 30000 gives 139 rows and 139 / 8 * 8 gives 136. Rows so wide that
    // this comes to 0 still get one group. A requested number is taken as it is, not rounded to
    // groups.
    const std::size_t rows =
        requested != 0 ? requested : std::max(group, kBandBytes / row_bytes / group * group);
    // The result is never 0, even for a canvas without rows, since band_count() divides by it.
    return std::clamp<std::size_t>(rows, 1, std::max<std::size_t>(height, 1));
}

// Both sizes are tested here, before anything casts them to an unsigned type, where a negative
// value would turn into a huge one. The constructor and print_band_bytes both go through this
// function, so they refuse the same canvases.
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

// Members are initialised in the order the class declares them, not the order of this list. The
// class therefore has to keep canvas_width_ ahead of height_ and calibration_: its initialiser
// runs the checks that the other two rely on. Only a pointer to `picture` is kept, so the vector
// must outlive this object.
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
    // compute() leaves out the background inside these spans, so they must not reach beyond what
    // interlace_rows really covers. A pixel in the gap would keep what the previous band left in
    // the scratch rows.
    std::tie(pic_x0_, pic_x1_) =
        laid_columns(canvas_width_, height_, picture, g_.cpw, at_.hor_offset, at_.ver_offset);
    std::tie(pic_y0_, pic_y1_) =
        laid_rows(canvas_width_, height_, picture, g_.cpw, at_.hor_offset, at_.ver_offset);

    // The target with its centre marks: cmh rows of marks, one plain row, cmh rows of marks.
    const auto cmh = static_cast<std::size_t>(std::max<std::int64_t>(0, g_.marginvp / 3));
    // With marginvp 30, cmh is 10 and the short target has 21 rows: marks in 0 to 9, the plain row
    // 10, marks in 11 to 20.
    const std::size_t target_rows = std::min(height_, 2 * cmh + 1);
    // Row 0 of this short target carries the marks when there are any, row cmh never does.
    const Image t =
        target(TargetCanvas{target_rows, g_.cpw, static_cast<double>(g_.cs), g_.mode, g_.marginvp},
               g_.nsteps, 1.0, 1.0);
    // On a canvas too short for both blocks of marks cmh_ becomes 0. in_marks() is then false for
    // every row, and both base rows are cut from row 0 of the target.
    cmh_ = target_rows == 2 * cmh + 1 ? cmh : 0;

    // Row 0: background, targets and marks; row 1: background and targets.
    base_rows_ = Image(canvas_width_, 2, g_.mode);
    if (canvas_width_ > 0) {
        const seqp background(g_.mode, g_.nim == 2 ? "edge" : "center", g_.nim, g_.canvas_ncells,
                              1);
        interlace(base_rows_, background.im, g_.cpw, 0, 0);
        // The copy comes before the targets are pasted, so both rows start from the same bare
        // background and the marks stay in row 0 alone.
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

    band_rows_ = choose_band_rows(band_rows, print_width(), canvas_width_, g_.mode, height_);

    // With cs 10, a calibration factor of 1.2 and print_den 720, a lens takes 12 print pixels and
    // the pitch is 720 / 12 = 60 per inch.
    const double realised_cs = static_cast<double>(g_.cs) * calibration_.factor();
    realised_lpic_ = (1.0 / realised_cs) * print_den;
}

std::size_t PrintBands::band_count() const {
    // Rounds up, so the last band may be short: 1000 rows in bands of 300 make 4 bands, the last
    // with 100 rows.
    return (height_ + band_rows_ - 1) / band_rows_;
}

std::size_t print_band_bytes(const CanvasGeometry& g, double lpic, double print_den,
                             bool with_canvas) {
    const std::size_t width = checked_canvas_width(g, lpic, print_den);
    const CalibrationPlan plan =
        plan_calibration(width, lpic * static_cast<double>(g.cs), print_den);
    const std::size_t height = static_cast<std::size_t>(g.canvas_heightp);
    // The same choice as the constructor makes for band_rows 0. The two must stay in step, or the
    // estimate no longer matches the bands computed.
    const std::size_t rows = choose_band_rows(0, plan.out_width, width, g.mode, height);
    std::size_t pixels = extended_row_pixels(plan) + plan.out_width;
    if (with_canvas) {
        pixels += width;
    }
    return pixels * g.mode.bytes_per_pixel() * rows;
}

std::size_t PrintBands::picture_rows_needed(std::size_t index) const {
    const auto y0 = static_cast<std::int64_t>(index * band_rows_);
    const auto y1 = static_cast<std::int64_t>(std::min(height_, (index + 1) * band_rows_));
    // Both ranges are half-open, so a band that merely touches the picture's edge needs no rows.
    if (y1 <= pic_y0_ || y0 >= pic_y1_) {
        return 0;
    }
    // Canvas row y shows picture row y - ver_offset. With an offset of 100, a band ending at 300
    // and a picture ending at 250, the result is 150.
    return static_cast<std::size_t>(std::min(y1, pic_y1_) - at_.ver_offset);
}

bool PrintBands::in_marks(std::size_t y) const {
    // The subtraction cannot wrap: cmh_ is nonzero only when the canvas has at least 2 * cmh_ + 1
    // rows.
    return y < cmh_ || y >= height_ - cmh_;
}

// Every row is prepared once, here. compute() does not repeat it, so it must be given a scratch
// made by this method of the same PrintBands.
PrintBands::Scratch PrintBands::make_scratch() const {
    Scratch s;
    const std::size_t stride = calibration_.extended_pixels() * g_.mode.bytes_per_pixel();
    s.extended.resize(stride * band_rows_);
    for (std::size_t r = 0; r < band_rows_; ++r) {
        calibration_.prepare(s.extended.data() + r * stride);
    }
    return s;
}

// Changes nothing in the object, so threads may call it at the same time as long as each has its
// own scratch and output rows. `index` must be below band_count(), or y1 - y0 would wrap.
void PrintBands::compute(std::size_t index, Scratch& scratch, std::uint8_t* print,
                         std::size_t print_stride, std::uint8_t* canvas,
                         std::size_t canvas_stride) const {
    const std::size_t y0 = index * band_rows_;
    const std::size_t y1 = std::min(height_, y0 + band_rows_);
    const std::size_t bpp = g_.mode.bytes_per_pixel();
    const std::size_t stride = calibration_.extended_pixels() * bpp;
    const std::size_t row_bytes = canvas_width_ * bpp;
    // The canvas pixels start after the calibration's padding, while run_rows below is given the
    // start of the extended rows.
    std::uint8_t* const rows = scratch.extended.data() + calibration_.pad() * bpp;

    // Background and targets, only where the picture will not cover them.
    const auto px0 = static_cast<std::size_t>(pic_x0_) * bpp;
    const auto px1 = static_cast<std::size_t>(pic_x1_) * bpp;
    for (std::size_t y = y0; y < y1; ++y) {
        std::uint8_t* row = rows + (y - y0) * stride;
        const std::uint8_t* base = base_rows_.row(in_marks(y) ? 0 : 1);
        const auto sy = static_cast<std::int64_t>(y);
        // An empty column span takes the other branch, which copies the whole base row.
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
    if (canvas != nullptr) {
        for (std::size_t y = y0; y < y1; ++y) {
            std::memcpy(canvas + (y - y0) * canvas_stride, rows + (y - y0) * stride, row_bytes);
        }
    }
    calibration_.run_rows(scratch.extended.data(), stride, y1 - y0, print, print_stride);
}

std::size_t bands_in_flight() {
    // A few more bands than threads keep every core busy while finished ones are taken.
    return worker_count() + 4;
}

// Each band is written straight into its own rows of `out`, so the workers share no output and
// need no lock.
Image render_print(const PrintBands& bands, Progress& progress, const CancelToken& cancel) {
    Image out(bands.print_width(), bands.height(), bands.format());
    const std::size_t n = bands.band_count();
    std::vector<PrintBands::Scratch> scratch(std::min(n, bands_in_flight()));
    ordered_pipeline(
        n, scratch.size(),
        [&](std::size_t i, std::size_t slot) {
            cancel.check();
            PrintBands::Scratch& s = scratch[slot];
            // The first band to use a slot makes its scratch, on the thread computing that band;
            // later bands in the slot reuse it.
            if (s.extended.empty()) {
                s = bands.make_scratch();
            }
            bands.compute(i, s, out.row(i * bands.band_rows()), out.row_bytes(), nullptr, 0);
        },
        [&](std::size_t i, std::size_t) {
            progress.update(static_cast<double>(i + 1) / static_cast<double>(n));
        });
    return out;
}

Image render_canvas(const PrintBands& bands) {
    Image canvas(bands.canvas_width(), bands.height(), bands.format());
    const std::size_t print_stride = bands.print_width() * bands.format().bytes_per_pixel();
    // compute() always produces print rows, so they go into this one-band buffer, which each band
    // overwrites and nobody reads.
    std::vector<std::uint8_t> print(print_stride * bands.band_rows());
    PrintBands::Scratch s = bands.make_scratch();
    for (std::size_t i = 0; i < bands.band_count(); ++i) {
        bands.compute(i, s, print.data(), print_stride, canvas.row(i * bands.band_rows()),
                      canvas.row_bytes());
    }
    return canvas;
}

// A slot's buffers are reused by later bands, so `sink` must finish with the pointers it receives
// before it returns.
void stream_print(const PrintBands& bands, bool with_canvas, const BandSink& sink,
                  Progress& progress, const std::function<void(std::size_t)>& before_band,
                  const CancelToken& cancel, BandBorders borders) {
    struct Band {
        std::vector<std::uint8_t> print;
        std::vector<std::uint8_t> canvas;
        PrintBands::Scratch scratch;
    };
    const std::size_t bpp = bands.format().bytes_per_pixel();
    // With borders of 10 and 10, a print width of 1000 and 3 bytes per pixel, the stride is 3060
    // and the print's pixels start at byte 30.
    const std::size_t print_stride = (borders.left + bands.print_width() + borders.right) * bpp;
    const std::size_t print_at = borders.left * bpp;
    const std::size_t canvas_stride = bands.canvas_width() * bpp;
    const std::size_t n = bands.band_count();
    std::vector<Band> slots(std::min(n, bands_in_flight()));
    ordered_pipeline(
        n, slots.size(),
        [&](std::size_t i, std::size_t slot) {
            Band& b = slots[slot];
            // Buffers are made once per slot. Their border columns start as zeros and afterwards
            // hold whatever the sink last left there.
            if (b.print.empty()) {
                b.print.resize(print_stride * bands.band_rows());
                if (with_canvas) {
                    b.canvas.resize(canvas_stride * bands.band_rows());
                }
                b.scratch = bands.make_scratch();
            }
            cancel.check();
            if (before_band) {
                // Has to return before compute() starts, which reads the picture's rows;
                // picture_rows_needed(i) tells how many the band uses.
                before_band(i);
            }
            bands.compute(i, b.scratch, b.print.data() + print_at, print_stride,
                          with_canvas ? b.canvas.data() : nullptr, canvas_stride);
        },
        [&](std::size_t i, std::size_t slot) {
            cancel.check();
            Band& b = slots[slot];
            const std::size_t y0 = i * bands.band_rows();
            // The buffer always has room for a full band, but the last band may fill only part of
            // it.
            const std::size_t rows = std::min(bands.band_rows(), bands.height() - y0);
            sink(y0, rows, b.print.data(), with_canvas ? b.canvas.data() : nullptr);
            // Reported after the sink returns, so progress counts bands already accepted.
            progress.update(static_cast<double>(i + 1) / static_cast<double>(n));
        });
}

}  // namespace trelmo
