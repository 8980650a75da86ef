// The shift of each view, its widest values and the parallax for a wanted step.
#include "views/view_shift.h"

#include <algorithm>
#include <cmath>

namespace trelmo {

double ViewShift::coefficient(std::size_t view) const {
    const double t = static_cast<double>(view - 1) / static_cast<double>(views - 1);
    return (0.5 - t) * parallax;
}

double ViewShift::shift(std::size_t view, double depth) const {
    return coefficient(view) * (depth - focus);
}

double ViewShift::widest() const {
    return 0.5 * std::abs(parallax) * std::max(focus, 1.0 - focus);
}

double ViewShift::widest_step() const {
    return std::abs(parallax) * std::max(focus, 1.0 - focus) / static_cast<double>(views - 1);
}

double parallax_for_step(std::size_t views, double focus, double step) {
    return step * static_cast<double>(views - 1) / std::max(focus, 1.0 - focus);
}

std::size_t edge_columns(const ViewShift& shift) {
    // Beyond any picture's width the count only has to stay a number that size_t holds.
    constexpr double kBeyondAnyPicture = 1e15;
    const double widest = shift.widest();
    if (!(widest < kBeyondAnyPicture)) {
        return static_cast<std::size_t>(kBeyondAnyPicture);
    }
    // A hair of tolerance so that a widest shift of exactly 12 px is 12 columns, not 13.
    return static_cast<std::size_t>(std::ceil(widest - 1e-9));
}

}  // namespace trelmo
