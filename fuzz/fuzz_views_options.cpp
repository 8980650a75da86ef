// Fuzzes trelmo-views' command line: the input split at NUL bytes is the argument list. Any
// list gives options within their ranges (2 to 200 views, a focus and a lens step in range,
// the operands the usage asks for) or a usage error.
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
    if (depth == layers || o.outdir.empty() || (depth && o.picture.empty())) {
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
