// Reading the layer file.
#include "views/layer_file.h"

#include <cstdlib>
#include <filesystem>

#include "base/error.h"
#include "base/message_text.h"
#include "base/number_text.h"
#include "base/text_file.h"

namespace trelmo {

namespace {

// A layer file lists a few layers; anything larger is not one.
constexpr std::size_t kLayerFileMax = 1 << 20;

// Joins a relative path to the layer file's folder: "bg.png" in "/art/set.txt" gives
// "/art/bg.png". When the layer file is named without a folder, the parent path is empty and
// "bg.png" stays as it is.
std::string resolved(const std::string& layer_file, std::string_view p) {
    const std::filesystem::path path{std::string(p)};
    if (path.is_absolute()) {
        return path.string();
    }
    return (std::filesystem::path(layer_file).parent_path() / path).string();
}

// True when the C library reads all of `token` as a number ("nan", "inf", "1e400", "0x1p3"):
// no depth that the file can mean, and not to be taken for a depth map's name.
bool reads_as_number(std::string_view token) {
    const std::string text(token);
    char* end = nullptr;
    (void)std::strtod(text.c_str(), &end);
    // strtod must stop at the very end: for "0.5x" it stops at the x. An empty token would pass
    // that test too, hence the first condition.
    return !text.empty() && end == text.c_str() + text.size();
}

[[noreturn]] void fail_line(const std::string& path, std::size_t line, const std::string& what) {
    throw Error(path_for_message(path) + ", line " + std::to_string(line) + ": " + what);
}

}  // namespace

std::vector<LayerEntry> parse_layer_file(std::string_view text, const std::string& path) {
    std::vector<LayerEntry> layers;
    std::size_t number = 0;
    for (std::string_view line : split_lines(text)) {
        ++number;
        const std::size_t hash = line.find('#');
        // The cut comes before the split, so a "#" inside a file name ends the name: "0.5 a#1.png"
        // names the file "a".
        if (hash != std::string_view::npos) {
            line = line.substr(0, hash);
        }
        line = trim_space(line);
        if (line.empty()) {
            continue;
        }
        // Checked once the comment is gone, so a NUL inside a comment does no harm.
        if (line.find('\0') != std::string_view::npos) {
            fail_line(path, number, "the line holds a NUL byte, which no file name can hold");
        }
        // The first space ends the depth; later spaces belong to the file name, so "0.5 my
        // sky.png" gives "0.5" and "my sky.png".
        std::size_t gap = 0;
        while (gap < line.size() && !is_space(line[gap])) {
            ++gap;
        }
        const std::string_view depth = line.substr(0, gap);
        const std::string_view file = trim_space(line.substr(gap));
        if (file.empty()) {
            fail_line(path, number,
                      "expected DEPTH FILE (a depth 0 .. 1 or a depth map, then the layer's "
                      "picture), not " +
                          quoted_for_message(line));
        }
        LayerEntry e;
        e.line = number;
        e.file = resolved(path, file);
        // The order of the tests matters: "0.5" is a depth, "1.5" is out of range, "nan" is
        // refused by one of the first two tests, and what is left, such as "sky_depth.png", is a
        // map's path. A map really called "nan" can be written "./nan".
        if (const std::optional<double> d = parse_number(depth)) {
            // Negating the whole range test also refuses a NaN, for which both comparisons are
            // false.
            if (!(*d >= 0.0 && *d <= 1.0)) {
                fail_line(path, number,
                          "the depth " + quoted_for_message(depth) + " is outside 0 .. 1");
            }
            e.depth = d;
        } else if (reads_as_number(depth)) {
            fail_line(path, number,
                      "the depth " + quoted_for_message(depth) + " is not a number from 0 to 1");
        } else {
            e.depth_map = resolved(path, depth);
        }
        layers.push_back(std::move(e));
    }
    // A file of blank lines and comments alone ends here, so callers get at least one layer.
    if (layers.empty()) {
        throw Error(path_for_message(path) + ": no layers (one \"DEPTH FILE\" line per layer)");
    }
    return layers;
}

std::vector<LayerEntry> read_layer_file(const std::string& path) {
    std::string text;
    // A returned value is the reason for failure; an empty optional means that `text` has been
    // read.
    if (const std::optional<std::string> reason = read_whole_file(path, kLayerFileMax, text)) {
        throw Error("Cannot read the layer file " + quoted_path_for_message(path) + ": " + *reason +
                    ".");
    }
    return parse_layer_file(text, path);
}

}  // namespace trelmo
