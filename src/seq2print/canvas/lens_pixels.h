// The print pixels that one lens of the sheet covers, counted whole: the most views a print
// can keep apart. Beyond it, neighbouring views share print pixels under every lens and blend
// into each other at print.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace trelmo {

std::int64_t whole_pixels_per_lens(double hppi, double lpic);

// The warning for `views` views on a print of hppi pixels per inch under lpic lenses per inch,
// when they are more than its whole pixels per lens; nothing otherwise. Every front end that
// warns of it says it in these words.
std::optional<std::string> view_count_warning(std::int64_t views, double hppi, double lpic);

}  // namespace trelmo
