// How far each view moves a point of the picture: view i of N (i = 1 the leftmost viewpoint)
// shows the point that the picture shows at (x, y) with depth d at (x + s_i(d), y), with
//   s_i(d) = (0.5 - (i - 1) / (N - 1)) * parallax * (d - focus)
// in pixels of the picture. Points at the focus depth stay still; near points (d = 1) move
// right in view 1 and left in view N.
#pragma once

#include <cstddef>

namespace trelmo {

struct ViewShift {
    std::size_t views = 12;  // N, at least 2
    double parallax = 0.0;   // disparity between depth 1 and depth 0 from view 1 to view N
    double focus = 0.5;      // the depth that stays still, 0 .. 1

    // The pixels a point moves per unit of depth in view `view` (1 .. N).
    double coefficient(std::size_t view) const;
    // s_i(d).
    double shift(std::size_t view, double depth) const;
    // The largest shift of any point of depth 0 .. 1 in any view, to either side:
    // 0.5 * parallax * max(focus, 1 - focus). Views 1 and N move that far.
    double widest() const;
    // The largest move of any point of depth 0 .. 1 between two successive views.
    double widest_step() const;
};

// The parallax that makes the widest step between successive views `step` pixels long:
// parallax * max(focus, 1 - focus) / (views - 1) = step.
double parallax_for_step(std::size_t views, double focus, double step);

// The columns of the picture's width that a view can fill only by repeating the picture's
// edge: the widest shift rounded up to whole pixels. --crop takes that many off each side.
std::size_t edge_columns(const ViewShift& shift);

}  // namespace trelmo
