// The similarity that takes a frame's pixels to the aligned frame (the reference frame's
// grid): X = b x - a y + tx, Y = a x + b y + ty, a rotation by atan2(a, b), a scale by
// hypot(a, b) and a shift.
#pragma once

#include <array>
#include <cmath>

namespace trelmo::align {

struct Similarity {
    double a = 0.0;
    double b = 1.0;
    double tx = 0.0;
    double ty = 0.0;

    double x_of(double x, double y) const { return b * x - a * y + tx; }
    double y_of(double x, double y) const { return a * x + b * y + ty; }

    // The inverse as an affine map from aligned pixels to the frame's:
    // x = m[0] X + m[1] Y + m[2], y = m[3] X + m[4] Y + m[5].
    std::array<double, 6> inverse() const {
        const double d = a * a + b * b;
        const double p = b / d;
        const double q = a / d;
        return {p, q, -(p * tx + q * ty), -q, p, q * tx - p * ty};
    }
};

}  // namespace trelmo::align
