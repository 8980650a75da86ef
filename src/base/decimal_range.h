// Ranges of decimal numbers written FROM:TO:STEP, counted exactly: every value is FROM plus a
// whole number of STEPs in decimal arithmetic, so no binary rounding error builds up along
// the range (59.8:60.4:0.05 ends on 60.4 itself, not on a value just short of it).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace trelmo {

struct DecimalValue {
    // The value in positional notation with as many decimals as FROM and STEP need, so that
    // all values of one range have the same number of decimals: "59.80", "59.85", "60.00".
    std::string text;
    // The double nearest to that text, as a job file holding the text would give.
    double value = 0.0;
};

// The values FROM, FROM + STEP, FROM + 2 STEP, ... up to TO inclusive, in rising order.
// Each of the three is decimal number text (white space around it, an optional sign, digits
// with an optional point, an optional exponent). Throws Error with a message fit for the user
// when the text is not three numbers separated by colons, when FROM is not below TO, when STEP
// is not above 0, or when the range holds more than `max_count` values.
std::vector<DecimalValue> decimal_range(std::string_view text, std::size_t max_count);

}  // namespace trelmo
