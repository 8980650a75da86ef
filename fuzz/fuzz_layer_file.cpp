// Fuzzes the layer file reader: any text gives layers whose depths lie in 0 .. 1 and whose
// files are named (whole names: no NUL byte cuts one short; no number is taken for a depth
// map's name), or an Error.
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/text_file.h"
#include "views/layer_file.h"

namespace {

// The first word of line `number` (from 1) of the lines, its comment cut off.
std::string first_word(const std::vector<std::string_view>& lines, std::size_t number) {
    std::string_view line = lines.at(number - 1);
    line = line.substr(0, line.find('#'));
    line = trelmo::trim_space(line);
    std::size_t gap = 0;
    while (gap < line.size() && !trelmo::is_space(line[gap])) {
        ++gap;
    }
    return std::string(line.substr(0, gap));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::vector<std::string_view> lines = trelmo::split_lines(text);
    try {
        for (const trelmo::LayerEntry& l : trelmo::parse_layer_file(text, "/scene/layers.txt")) {
            if (l.file.empty() || l.line == 0 ||
                (l.depth && !(*l.depth >= 0.0 && *l.depth <= 1.0)) ||
                (!l.depth && l.depth_map.empty())) {
                std::abort();
            }
            // The map's name as the line gave it: the line's first word.
            const std::string given = first_word(lines, l.line);
            char* end = nullptr;
            (void)std::strtod(given.c_str(), &end);
            if (l.file.find('\0') != std::string::npos ||
                l.depth_map.find('\0') != std::string::npos ||
                (!l.depth && !given.empty() && end == given.c_str() + given.size())) {
                std::abort();
            }
        }
    } catch (const trelmo::Error&) {
    }
    return 0;
}
