// Whole print pixels per lens, and the warning of more views than that.
#include "seq2print/canvas/lens_pixels.h"

#include <cmath>

namespace trelmo {

std::int64_t whole_pixels_per_lens(double hppi, double lpic) {
    return static_cast<std::int64_t>(std::floor(hppi / lpic));
}

std::optional<std::string> view_count_warning(std::int64_t views, double hppi, double lpic) {
    const std::int64_t ppl = whole_pixels_per_lens(hppi, lpic);
    if (views <= ppl) {
        return std::nullopt;
    }
    return std::to_string(views) + " views are more than the print's " + std::to_string(ppl) +
           " whole pixels per lens; at print they blend into each other.";
}

}  // namespace trelmo
