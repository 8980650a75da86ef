// Fuzzes trelmo-views' command line: the input split at NUL bytes is the argument list. Any
// list gives options within their ranges (2 to 200 views, a focus and a lens step in range,
// the operands the usage asks for; a pair's options only with a pair) or a usage error.
#include <cstdlib>
#include <string>
#include <vector>

#include "views_cli/views_options.h"

namespace {

void check(const trelmo::ViewsOptions& o) {
    if (o.help || o.version) {
        return;
    }
    const bool depth = !o.depth_map.empty();
    const bool layers = !o.layers.empty();
    if (o.from_pair()) {
        // A pair: its operands, none of the depth map's options, its own in range.
        if (depth || layers || o.outdir.empty() || o.focus || o.focus_x || o.parallax ||
            (o.pair && (o.left.empty() || o.right.empty() || !o.mpo.empty())) ||
            (o.extend && !(*o.extend >= 1.0 && *o.extend <= 100.0)) || (o.extend && o.between) ||
            (o.max_disparity && (*o.max_disparity < 1 || *o.max_disparity > 10000))) {
            std::abort();
        }
    } else if (depth == layers || o.outdir.empty() || (depth && o.picture.empty()) || o.key_x ||
               o.extend || o.between || !o.write_depth.empty() || o.max_disparity) {
        std::abort();
    }
    if (o.views && (*o.views < 2 || *o.views > trelmo::kMaxViews)) {
        std::abort();
    }
    if (o.focus && !(*o.focus >= 0.0 && *o.focus <= 1.0)) {
        std::abort();
    }
    if (o.focus && o.focus_x) {
        std::abort();
    }
    if (o.parallax && !(*o.parallax >= 0.0)) {
        std::abort();
    }
    if (o.lens_step && !(*o.lens_step > 0.0)) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::string> args(1);
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == 0) {
            args.emplace_back();
        } else {
            args.back().push_back(static_cast<char>(data[i]));
        }
    }
    try {
        check(trelmo::parse_views_options(args));
    } catch (const trelmo::ViewsUsageError&) {
    }
    return 0;
}
