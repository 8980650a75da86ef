// Fuzzes decimal ranges FROM:TO:STEP: any text is either refused with an Error or gives at
// most the allowed count of values, rising, each text reading back as its own value, the
// first on FROM and none past TO.
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "base/decimal_range.h"
#include "base/error.h"
#include "base/number_text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::vector<trelmo::DecimalValue> values;
    try {
        values = trelmo::decimal_range(text, 200);
    } catch (const trelmo::Error&) {
        return 0;
    }
    if (values.empty() || values.size() > 200) {
        std::abort();
    }
    const std::size_t c1 = text.find(':');
    const std::size_t c2 = text.find(':', c1 + 1);
    const auto from = trelmo::parse_number(text.substr(0, c1));
    const auto to = trelmo::parse_number(text.substr(c1 + 1, c2 - c1 - 1));
    if (!from || !to || values.front().value != *from || values.back().value > *to) {
        std::abort();
    }
    for (std::size_t k = 0; k < values.size(); ++k) {
        const auto v = trelmo::parse_number(values[k].text);
        if (!v || *v != values[k].value || (k > 0 && values[k].value < values[k - 1].value)) {
            std::abort();
        }
    }
    return 0;
}
