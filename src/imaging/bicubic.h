// The engine's one resampling filter: Keys cubic convolution with a = -0.5.
//   K(t) = 1.5|t|^3 - 2.5|t|^2 + 1          for |t| < 1
//        = -0.5|t|^3 + 2.5|t|^2 - 4|t| + 2   for 1 <= |t| < 2, 0 beyond.
// For n input samples resized to m: scale = m / n, fs = max(1, 1 / scale), support = 2 fs.
// Output sample x is centred at c = (x + 0.5) / scale and takes the input samples i with
// |i + 0.5 - c| < support, weighted K((i + 0.5 - c) / fs); taps outside 0 .. n-1 are dropped
// and the rest are divided by their sum. The weights are computed once per output position
// and shared by every row; results are rounded to nearest and clamped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "imaging/pixel_format.h"

namespace trelmo {

double keys_cubic(double t);

// The taps of every output position, padded to the same count so a row kernel can run
// without branches: output x uses input samples first[x] .. first[x] + taps - 1 with the
// weights weights[x * taps ..]; padding taps have weight 0 and stay inside the input.
struct ResampleWeights {
    std::size_t in_size = 0;
    std::size_t out_size = 0;
    std::size_t taps = 0;
    std::vector<std::size_t> first;
    std::vector<float> weights;
};

ResampleWeights bicubic_weights(std::size_t in_size, std::size_t out_size);

// The row pass of a resize: resamples rows of w.in_size pixels to w.out_size pixels in
// `format`. Its tables (the weights laid out for packed lanes) are made once, here; its
// scratch row makes it one per thread. Keeps a reference to `w`.
class BicubicRowPass {
  public:
    BicubicRowPass(const ResampleWeights& w, PixelFormat format);

    // src holds w.in_size pixels, dst receives w.out_size pixels.
    void run(const std::uint8_t* src, std::uint8_t* dst);

  private:
    const ResampleWeights& w_;
    PixelFormat format_;
    std::size_t group_ = 1;                 // output pixels that share one packed vector
    std::vector<float> scratch_;            // the source row as floats, in lanes
    std::vector<float> group_weights_;      // per group, per tap: one weight per lane
    std::vector<std::size_t> group_first_;  // per group, per output pixel of it: first tap
};

// One output row of a vertical pass: dst (row_samples samples) = the weighted sum of the
// input rows rows[0 .. taps - 1] with `weights` (the taps of one output position).
void resample_column_row(const std::uint8_t* const* rows, std::uint8_t* dst,
                         std::size_t row_samples, const float* weights, std::size_t taps,
                         PixelFormat format);

// The plain one-sample-at-a-time loops of the two passes. The packed kernels above give
// exactly their results: the same products, added in the same order, rounded the same way.
void resample_row_reference(const std::uint8_t* src, std::uint8_t* dst, const ResampleWeights& w,
                            PixelFormat format);
void resample_column_row_reference(const std::uint8_t* const* rows, std::uint8_t* dst,
                                   std::size_t row_samples, const float* weights, std::size_t taps,
                                   PixelFormat format);

}  // namespace trelmo
