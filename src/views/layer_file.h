// The layer file: one layer per line, "DEPTH FILE". DEPTH is a number 0 .. 1 (1 nearest) or
// the path of a depth map for that layer (a path without spaces); FILE is the rest of the
// line and may hold spaces. Paths are relative to the layer file's folder; "#" starts a
// comment; blank lines are skipped.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace trelmo {

struct LayerEntry {
    std::optional<double> depth;  // the layer's one depth, or
    std::string depth_map;        // the path of its depth map
    std::string file;             // the layer's picture
    std::size_t line = 0;         // in the layer file, from 1
};

// Reads and checks the layer file. Errors name the file and, for a bad line, its number.
std::vector<LayerEntry> read_layer_file(const std::string& path);

// The same for the file's text; `path` names it in messages and gives the folder that
// relative paths start from.
std::vector<LayerEntry> parse_layer_file(std::string_view text, const std::string& path);

}  // namespace trelmo
