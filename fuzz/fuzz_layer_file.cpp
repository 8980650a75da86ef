// Fuzzes the layer file reader: any text gives layers whose depths lie in 0 .. 1 and whose
// files are named (whole names: no NUL byte cuts one short; no number is taken for a depth
// map's name), or an Error.
#include <cstdlib>
#include <string>

#include "base/error.h"
#include "views/layer_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    try {
        for (const trelmo::LayerEntry& l : trelmo::parse_layer_file(text, "/scene/layers.txt")) {
            if (l.file.empty() || l.line == 0 ||
                (l.depth && !(*l.depth >= 0.0 && *l.depth <= 1.0)) ||
                (!l.depth && l.depth_map.empty())) {
                std::abort();
            }
            // The map's name as the line gave it (relative names follow the file's folder).
            const std::string given =
                l.depth_map.rfind("/scene/", 0) == 0 ? l.depth_map.substr(7) : l.depth_map;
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
