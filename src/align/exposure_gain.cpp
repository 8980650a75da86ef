// Sums of light over the shared area, sampled bilinearly in the frame's reduced copy.
#include "align/exposure_gain.h"

#include <algorithm>
#include <cmath>

namespace trelmo::align {

namespace {

// Exclusive bounds in linear light, applied to the reference's sample and to the frame's
// interpolated one alike.
constexpr float kDark = 0.003f;
constexpr float kBright = 0.92f;

}  // namespace

// The gain is a ratio of sums, not a mean of ratios, so dark, noisy samples weigh little: sums of
// 120 and 100 give 1.2. The frame's samples are read with the reference's channel count, so both
// must share one format of at most four channels.
std::array<double, 4> exposure_gains(const AlignFrame& reference, const AlignFrame& frame,
                                     const std::array<double, 6>& to_frame, const Rect& output) {
    const std::size_t cc = reference.colour_channels;
    std::array<double, 4> sum_ref{0, 0, 0, 0}, sum_frame{0, 0, 0, 0};
    // Each axis has its own ratio, since the reduced sides are whole numbers and need not keep the
    // exact proportions.
    const double rsx = static_cast<double>(reference.width) / reference.colour_width;
    const double rsy = static_cast<double>(reference.height) / reference.colour_height;
    const double fsx = static_cast<double>(frame.colour_width) / frame.width;
    const double fsy = static_cast<double>(frame.colour_height) / frame.height;
    const double right = static_cast<double>(output.x + output.width) - 1.0;
    const double bottom = static_cast<double>(output.y + output.height) - 1.0;
    for (std::size_t ry = 0; ry < reference.colour_height; ++ry) {
        // The sample's centre in full-size pixels: at a ratio of 8, sample 0 spans pixels 0 to 7
        // and lies at 3.5.
        const double y = (ry + 0.5) * rsy - 0.5;
        if (y < static_cast<double>(output.y) || y > bottom) {
            continue;
        }
        for (std::size_t rx = 0; rx < reference.colour_width; ++rx) {
            const double x = (rx + 0.5) * rsx - 0.5;
            if (x < static_cast<double>(output.x) || x > right) {
                continue;
            }
            // The frame's full-size point, then its reduced copy's.
            const double sx = to_frame[0] * x + to_frame[1] * y + to_frame[2];
            const double sy = to_frame[3] * x + to_frame[4] * y + to_frame[5];
            const double u = (sx + 0.5) * fsx - 0.5;
            const double v = (sy + 0.5) * fsy - 0.5;
            // Beyond the outermost sample centres there are no four neighbours to interpolate
            // between.
            if (u < 0.0 || v < 0.0 || u > frame.colour_width - 1.0 ||
                v > frame.colour_height - 1.0) {
                continue;
            }
            // Stops one short of the last column so that p10 stays in the row: with 512 columns, u
            // = 511 gives u0 = 510 and fu = 1, the last sample whole.
            const std::size_t u0 =
                std::min<std::size_t>(static_cast<std::size_t>(u), frame.colour_width - 2);
            const std::size_t v0 =
                std::min<std::size_t>(static_cast<std::size_t>(v), frame.colour_height - 2);
            const float fu = static_cast<float>(u - u0);
            const float fv = static_cast<float>(v - v0);
            const float* p00 = frame.colour.data() + (v0 * frame.colour_width + u0) * cc;
            const float* p10 = p00 + cc;
            const float* p01 = p00 + frame.colour_width * cc;
            const float* p11 = p01 + cc;
            const float* r = reference.colour.data() + (ry * reference.colour_width + rx) * cc;
            std::array<float, 4> f{};
            bool usable = true;
            for (std::size_t c = 0; c < cc; ++c) {
                f[c] = (1 - fv) * ((1 - fu) * p00[c] + fu * p10[c]) +
                       fv * ((1 - fu) * p01[c] + fu * p11[c]);
                // One channel out of bounds drops the point for every channel, so that all sums
                // cover the same points and the gains stay comparable.
                usable = usable && f[c] > kDark && f[c] < kBright && r[c] > kDark && r[c] < kBright;
            }
            if (!usable) {
                continue;
            }
            for (std::size_t c = 0; c < cc; ++c) {
                sum_ref[c] += r[c];
                sum_frame[c] += f[c];
            }
        }
    }
    std::array<double, 4> gains{1, 1, 1, 1};
    for (std::size_t c = 0; c < cc; ++c) {
        // With no usable point both sums are 0, and the gain stays 1 instead of dividing by zero.
        if (sum_frame[c] > 0.0 && sum_ref[c] > 0.0) {
            gains[c] = sum_ref[c] / sum_frame[c];
        }
    }
    return gains;
}

}  // namespace trelmo::align
