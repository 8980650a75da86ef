// Fuzzes the layer file reader: any text gives layers whose depths lie in 0 .. 1 and whose
// files are named, or an Error.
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
        }
    } catch (const trelmo::Error&) {
    }
    return 0;
}
