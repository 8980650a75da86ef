// The print pixels that one lens of the sheet covers, counted whole: the most views a print
// can keep apart. Beyond it, neighbouring views share print pixels under every lens and blend
// into each other at print.
#pragma once

#include <cmath>
#include <cstdint>

namespace trelmo {

inline std::int64_t whole_pixels_per_lens(double hppi, double lpic) {
    return static_cast<std::int64_t>(std::floor(hppi / lpic));
}

}  // namespace trelmo
