// The centred calibration of a row: how many columns each half of a row becomes at a ratio of
// densities, and the row calibration that carries it out with the image library's centred row
// resize (imaging/centred_resize.h). Every output row of a calibration comes from one input
// row alone, so the whole canvas (in place), a band of rows on its way to a file, and the
// alignment targets all use this one row calibration.
//
// A row is handed over "extended": pad() white pixels, the input row, then white pixels up to
// extended_pixels(). The left half is read backwards from the centre line (it is mirrored),
// the right half forwards; both read the white beyond their edge like any other pixel.
#pragma once

#include <cstddef>
#include <cstdint>

#include "imaging/centred_resize.h"
#include "imaging/lanes.h"
#include "imaging/pixel_format.h"

namespace trelmo {

// The arithmetic of one half of n columns at a ratio (printden / interden):
// p1 = 2 n, p2 = round(p1 * ratio), factor = p2 / p1, crop = round(n * ratio).
struct HalfPlan {
    std::size_t n = 0;
    std::size_t p1 = 0;
    std::size_t p2 = 0;
    std::size_t crop = 0;
    double factor = 1.0;
};

HalfPlan plan_half(std::size_t n, double ratio);

// Both halves of a row of `width` columns: the left half has width / 2 columns (rounded down),
// the right half the rest.
struct CalibrationPlan {
    std::size_t in_width = 0;
    std::size_t out_width = 0;
    HalfPlan left;
    HalfPlan right;
};

CalibrationPlan plan_calibration(std::size_t width, double interden, double printden);

// The pixels of an extended row for `plan` (see CalibrationRows): white on both sides as wide
// as each half, and one pixel more, since a three-channel pixel is loaded as four samples.
std::size_t extended_row_pixels(const CalibrationPlan& plan);

// The calibration of rows of `width` pixels from interden to printden pixels per inch: the
// plan, carried out by the image library's centred row resize with white padding.
class CalibrationRows {
  public:
    CalibrationRows(std::size_t width, PixelFormat format, double interden, double printden,
                    VectorWidth vectors = VectorWidth::widest);

    const CalibrationPlan& plan() const { return plan_; }
    PixelFormat format() const { return resize_.format(); }
    // The factor the canvas records: the right half's.
    double factor() const { return plan_.right.factor; }
    // True when every output row equals its input row.
    bool unchanged() const;
    // The registers the several-rows kernel runs on.
    VectorWidth vectors() const { return resize_.vectors(); }

    std::size_t pad() const { return resize_.pad(); }
    std::size_t extended_pixels() const { return resize_.extended_pixels(); }
    // Fills the white borders of an extended row (once per scratch row: the kernel never
    // writes them).
    void prepare(std::uint8_t* extended_row) const { resize_.prepare(extended_row); }

    // One output row (plan().out_width pixels) from one extended row.
    void run(const std::uint8_t* extended_row, std::uint8_t* out) const {
        resize_.run(extended_row, out);
    }
    // The same with one float lane per sample, the reference of run().
    void run_one_lane(const std::uint8_t* extended_row, std::uint8_t* out) const {
        resize_.run_one_lane(extended_row, out);
    }
    // `count` output rows (out_stride bytes apart) from `count` extended rows (ext_stride
    // bytes apart), several at a time where the pixels allow (see CentredRowResize).
    void run_rows(const std::uint8_t* extended_rows, std::size_t ext_stride, std::size_t count,
                  std::uint8_t* out, std::size_t out_stride) const {
        resize_.run_rows(extended_rows, ext_stride, count, out, out_stride);
    }

    // The rows the several-rows kernel takes at once.
    static constexpr std::size_t kGroupRows = CentredRowResize::kGroupRows;

  private:
    CalibrationPlan plan_;
    CentredRowResize resize_;
};

}  // namespace trelmo
