// The print of one job computed band of rows by band of rows, so that the canvas never has to
// exist whole. Every canvas row is the background with the three alignment targets (the same
// row everywhere except where the targets' centre marks lie), the picture's strips laid over
// it, and the calibration of that row alone; so any band can be computed on its own, on any
// thread, and its rows equal those of the whole canvas laid and calibrated at once.
//
// The background and targets are built once, as two canvas rows; each canvas row then copies
// only the part of them that the picture does not cover, the strip function lays the picture,
// and the calibration row kernel turns the row into the print's row.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "base/cancel_token.h"
#include "base/progress.h"
#include "imaging/image.h"
#include "seq2print/calibration/calibrate_rows.h"
#include "seq2print/canvas/canvas_geometry.h"

namespace trelmo {

class PrintBands {
  public:
    // The print of the canvas `g` with the picture `picture` (images of equal size, one pixel
    // per cell; kept by reference and read while bands are computed), calibrated from
    // lpic * cs to print_den pixels per inch. `band_rows` sets the rows per band; 0 chooses
    // bands of about 4 MiB of print rows. Throws Error for an empty picture, or a canvas
    // that cannot be calibrated (narrower than 2 columns).
    PrintBands(const CanvasGeometry& g, const std::vector<Image>& picture, double lpic,
               double print_den, std::size_t band_rows = 0);

    PixelFormat format() const { return g_.mode; }
    std::size_t height() const { return height_; }
    std::size_t canvas_width() const { return canvas_width_; }
    std::size_t print_width() const { return calibration_.plan().out_width; }
    std::size_t band_rows() const { return band_rows_; }
    std::size_t band_count() const;
    // The pitch the print realises after calibration.
    double realised_lpic() const { return realised_lpic_; }
    // The picture rows, from its top, that band `index` lays: [0, picture_rows_needed) of
    // every sequence image holds them all (0 when the band lies above or below the picture).
    std::size_t picture_rows_needed(std::size_t index) const;

    // Working rows of one thread, made once and reused for every band it computes.
    struct Scratch {
        std::vector<std::uint8_t> extended;  // band_rows() extended rows for the calibration
    };
    Scratch make_scratch() const;

    // Computes the rows [y0, y1) of band `index` (y0 = index * band_rows()): the print's rows
    // into `print` (row y at print + (y - y0) * print_stride) and, when `canvas` is not null,
    // the canvas rows before calibration into `canvas` (canvas_stride apart).
    void compute(std::size_t index, Scratch& scratch, std::uint8_t* print, std::size_t print_stride,
                 std::uint8_t* canvas, std::size_t canvas_stride) const;

  private:
    bool in_marks(std::size_t y) const;

    CanvasGeometry g_;
    const std::vector<Image>* picture_;
    PicturePlacement at_;
    std::size_t canvas_width_ = 0;
    std::size_t height_ = 0;
    std::int64_t pic_x0_ = 0, pic_x1_ = 0;  // canvas columns the picture covers
    std::int64_t pic_y0_ = 0, pic_y1_ = 0;  // canvas rows the picture covers
    Image base_rows_;      // background and targets: row 0 with centre marks, last row without
    std::size_t cmh_ = 0;  // rows of the centre marks at the top and at the bottom
    CalibrationRows calibration_;
    std::size_t band_rows_ = 1;
    double realised_lpic_ = 0.0;
};

// The number of bands that the runs below hold at once: a few more than the threads.
std::size_t bands_in_flight();

// The bytes one band of the print of canvas `g` (calibrated as PrintBands calibrates it, in
// bands of the default height) holds while it is computed and handed over: its extended rows
// for the calibration, its print rows and, when `with_canvas`, its canvas rows. Needs no
// picture, so a run's memory can be estimated before its sequence is read.
std::size_t print_band_bytes(const CanvasGeometry& g, double lpic, double print_den,
                             bool with_canvas);

// The whole print in one image, its bands computed in parallel. `cancel` is checked before
// every band: once it is set the run stops and throws Cancelled.
Image render_print(const PrintBands& bands, Progress& progress = no_progress(),
                   const CancelToken& cancel = never_cancelled());

// The canvas before calibration as one image.
Image render_canvas(const PrintBands& bands);

// Receives the bands of a streamed print in order from top to bottom: `rows` rows from `y0`,
// the print's rows contiguous at `print` (the sink may paint their borders, see BandBorders)
// and, when asked for, the canvas's at `canvas`.
using BandSink = std::function<void(std::size_t y0, std::size_t rows, std::uint8_t* print,
                                    const std::uint8_t* canvas)>;

// Columns of white border left and right of the print's rows in the bands that stream_print
// hands over: the print's rows are computed straight into rows this much wider.
struct BandBorders {
    std::size_t left = 0;
    std::size_t right = 0;
};

// Computes the bands in parallel, a bounded number ahead of the one being handed over, and
// hands them to `sink` one at a time in order. Memory in flight is a few bands per thread,
// whatever the print's size. An exception from a band or from `sink` stops the run and is
// rethrown here.
// `before_band`, when given, is called with each band's index before the band is computed
// (on the thread that computes it), and may wait there, e.g. for the picture's rows.
// `cancel` is checked before every band is computed and before it is handed over: once it is
// set no more bands reach `sink` and the run throws Cancelled.
// With `borders`, each print row handed over is borders.left + print_width() +
// borders.right pixels, the print's pixels from column borders.left, the borders' content
// left as it is (the sink paints them).
void stream_print(const PrintBands& bands, bool with_canvas, const BandSink& sink,
                  Progress& progress = no_progress(),
                  const std::function<void(std::size_t band)>& before_band = {},
                  const CancelToken& cancel = never_cancelled(), BandBorders borders = {});

}  // namespace trelmo
