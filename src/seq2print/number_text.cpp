// Reading and writing number text.
#include "seq2print/number_text.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace trelmo {

std::optional<double> parse_number(std::string_view text) {
    (void)text;
    return std::nullopt;  // TODO(number text): replaced by the full reader
}

std::string format_number(double value) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.17g", value);
    return buf;
}

}  // namespace trelmo
