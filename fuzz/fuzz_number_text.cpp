// Fuzzes number text: whatever reads as a number is finite and is written back as text that
// reads as the same number.
#include <cmath>
#include <cstdlib>
#include <string_view>

#include "base/number_text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto v = trelmo::parse_number(text);
    if (v) {
        if (!std::isfinite(*v)) {
            std::abort();
        }
        const auto back = trelmo::parse_number(trelmo::format_number(*v));
        if (!back || *back != *v || std::signbit(*back) != std::signbit(*v)) {
            std::abort();
        }
    }
    return 0;
}
