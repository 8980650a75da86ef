// The centred calibration of one row at a time. Every output row of a calibration comes from
// one input row alone, so the whole canvas (in place), a band of rows on its way to a file,
// and the alignment targets all use this one row kernel.
//
// A row is handed over "extended": pad() white pixels, the input row, then white pixels up to
// extended_pixels(). The left half is read backwards from the centre line (it is mirrored),
// the right half forwards; both read the white beyond their edge like any other pixel.
// The kernel runs packed float lanes (a pixel's channels side by side, or several output
// pixels of a one- or two-channel row side by side) with the same weights, the same order of
// additions and multiply-then-add, so its result equals the one-lane reference to the bit.
#pragma once

#include <cstddef>
#include <cstdint>

#include "imaging/bicubic.h"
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

// The vector registers the several-rows kernel uses: the widest this processor has, or a
// narrower set (for tests and measurements; a set the processor lacks falls back to the
// baseline).
enum class VectorWidth { widest, baseline, avx2, avx512 };

class CalibrationRows {
  public:
    CalibrationRows(std::size_t width, PixelFormat format, double interden, double printden,
                    VectorWidth vectors = VectorWidth::widest);

    const CalibrationPlan& plan() const { return plan_; }
    PixelFormat format() const { return format_; }
    // The factor the canvas records: the right half's.
    double factor() const { return plan_.right.factor; }
    // True when every output row equals its input row.
    bool unchanged() const;

    std::size_t pad() const { return plan_.left.n; }
    std::size_t extended_pixels() const { return extended_; }
    // Fills the white borders of an extended row (once per scratch row: the kernel never
    // writes them).
    void prepare(std::uint8_t* extended_row) const;

    // One output row (plan().out_width pixels) from one extended row.
    void run(const std::uint8_t* extended_row, std::uint8_t* out) const;
    // The same with one float lane per sample, the reference of run().
    void run_one_lane(const std::uint8_t* extended_row, std::uint8_t* out) const;
    // `count` output rows (out_stride bytes apart) from `count` extended rows (ext_stride
    // bytes apart): the results of run() on each, with pixels of three or four channels
    // calibrated a few rows at a time so that each weight is loaded once for all of them.
    void run_rows(const std::uint8_t* extended_rows, std::size_t ext_stride, std::size_t count,
                  std::uint8_t* out, std::size_t out_stride) const;

  private:
    CalibrationPlan plan_;
    PixelFormat format_;
    ResampleWeights left_w_;
    ResampleWeights right_w_;
    // The weights of the output positions of one vector, tap by tap, spread over its lanes:
    // block b, tap k, lane l at [(b * taps + k) * 4 + l].
    std::vector<float> left_lanes_;
    std::vector<float> right_lanes_;
    std::size_t extended_ = 0;
    using RowFn = void (*)(const CalibrationRows&, const std::uint8_t*, std::uint8_t*);
    RowFn packed_ = nullptr;
    RowFn one_lane_ = nullptr;

  public:
    // The rows the several-rows kernel takes at once.
    static constexpr std::size_t kGroupRows = 4;
    // Calibrates `groups` groups of kGroupRows rows (arguments as run_rows()).
    using GroupFn = void (*)(const CalibrationRows&, const std::uint8_t*, std::size_t, std::size_t,
                             std::uint8_t*, std::size_t);

  private:
    // The kernel of several rows (none for one- and two-channel pixels), and the extended-row
    // pixels [lo, hi) that each resampled half reads.
    void choose_group_kernel(VectorWidth vectors);
    GroupFn group_fn_ = nullptr;
    std::size_t left_span_lo_ = 0, left_span_hi_ = 0;
    std::size_t right_span_lo_ = 0, right_span_hi_ = 0;

    template <typename T, int C>
    friend struct CalibrationKernel;
    template <typename T, int C, int R, int P>
    friend struct CalibrationGroupKernel;
};

}  // namespace trelmo
