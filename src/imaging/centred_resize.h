// A horizontal bicubic resize of rows about their centre line: each half of a row is resized
// on its own, outward from the centre, and the two results are put side by side. Every output
// row comes from one input row alone, so rows can be resized one at a time, a few at a time,
// or in any order.
//
// A half of n pixels is read from the centre line outward (the left half backwards, as if
// mirrored) together with n padding pixels beyond its outer edge: 2n samples, resized with
// the bicubic filter (bicubic.h) to `out` samples, of which the first `crop` from the centre
// line are kept. The output row is the left half's crop (back in left-to-right order), then
// the right half's.
//
// A row is handed over "extended": pad() padding pixels, the input row, then padding pixels
// up to extended_pixels(). The kernels run packed float lanes (lanes.h; a pixel's channels
// side by side, several output pixels of a one- or two-channel row side by side, or several
// rows side by side) with the same weights, the same order of additions and multiply-then-
// add, so their results equal the one-lane reference to the bit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "imaging/bicubic.h"
#include "imaging/image.h"
#include "imaging/lanes.h"
#include "imaging/pixel_format.h"

namespace trelmo {

// One half of a row: n pixels, whose 2n samples (with the padding) resize to `out`, of which
// `crop` are kept.
struct CentredHalf {
    std::size_t n = 0;
    std::size_t out = 0;
    std::size_t crop = 0;
};

// The pixels of an extended row of `width` pixels split into halves of left_n and right_n
// pixels: padding on both sides as wide as each half, and one pixel more, since a
// three-channel pixel is loaded as four samples.
std::size_t centred_extended_pixels(std::size_t left_n, std::size_t width, std::size_t right_n);

class CentredRowResize {
  public:
    // Rows of left.n + right.n pixels in `format`, padded with `padding`. `vectors` chooses
    // the registers of the several-rows kernel; a width this processor lacks (has_vectors)
    // is an Error.
    CentredRowResize(const CentredHalf& left, const CentredHalf& right, PixelFormat format,
                     const Color& padding, VectorWidth vectors = VectorWidth::widest);

    PixelFormat format() const { return format_; }
    std::size_t in_width() const { return left_.n + right_.n; }
    std::size_t out_width() const { return left_.crop + right_.crop; }
    // The vector registers the several-rows kernel runs on (never `widest`).
    VectorWidth vectors() const { return vectors_; }

    std::size_t pad() const { return left_.n; }
    std::size_t extended_pixels() const { return extended_; }
    // Fills the padding of an extended row (once per scratch row: the kernels never write it).
    void prepare(std::uint8_t* extended_row) const;

    // One output row (out_width() pixels) from one extended row.
    void run(const std::uint8_t* extended_row, std::uint8_t* out) const;
    // The same with one float lane per sample, the reference of run().
    void run_one_lane(const std::uint8_t* extended_row, std::uint8_t* out) const;
    // `count` output rows (out_stride bytes apart) from `count` extended rows (ext_stride
    // bytes apart): the results of run() on each, with pixels of three or four channels
    // resized kGroupRows rows at a time so that each weight is loaded once for all of them.
    void run_rows(const std::uint8_t* extended_rows, std::size_t ext_stride, std::size_t count,
                  std::uint8_t* out, std::size_t out_stride) const;

    // The rows the several-rows kernel takes at once.
    static constexpr std::size_t kGroupRows = 4;
    using GroupFn = void (*)(const CentredRowResize&, const std::uint8_t*, std::size_t, std::size_t,
                             std::uint8_t*, std::size_t);

  private:
    // The kernel of several rows (none for one- and two-channel pixels), and the extended-row
    // pixels [lo, hi) that each resampled half reads.
    void choose_group_kernel();

    CentredHalf left_;
    CentredHalf right_;
    PixelFormat format_;
    Color padding_;
    VectorWidth vectors_ = VectorWidth::baseline;
    ResampleWeights left_w_;
    ResampleWeights right_w_;
    // The weights of the output positions of one vector, tap by tap, spread over its lanes:
    // block b, tap k, lane l at [(b * taps + k) * 4 + l].
    std::vector<float> left_lanes_;
    std::vector<float> right_lanes_;
    std::size_t extended_ = 0;
    using RowFn = void (*)(const CentredRowResize&, const std::uint8_t*, std::uint8_t*);
    RowFn packed_ = nullptr;
    RowFn one_lane_ = nullptr;
    GroupFn group_fn_ = nullptr;
    std::size_t left_span_lo_ = 0, left_span_hi_ = 0;
    std::size_t right_span_lo_ = 0, right_span_hi_ = 0;

    template <typename T, int C>
    friend struct CentredRowKernel;
    template <typename T, int C, int R, int P>
    friend struct CentredGroupKernel;
};

}  // namespace trelmo
