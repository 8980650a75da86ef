// Fuzzes trelmo-align's command line: the input split at NUL bytes is the argument list. Any
// list gives the operands its form asks for, a reference from 1, a finite key and a known
// order, or a usage error.
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "align_cli/align_options.h"

namespace {

void check(const trelmo::AlignOptions& o) {
    if (o.help || o.version) {
        return;
    }
    if (o.outdir.empty() || (o.pair && !o.mpo.empty())) {
        std::abort();
    }
    if (o.pair ? (o.left.empty() || o.right.empty()) : (o.mpo.empty() == o.sequence.empty())) {
        std::abort();
    }
    if (o.reference && *o.reference < 1) {
        std::abort();
    }
    if (o.key_x && !(std::isfinite(*o.key_x) && o.key_y && std::isfinite(*o.key_y))) {
        std::abort();
    }
    if (!o.order.empty() && o.order != "lr" && o.order != "rl") {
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
    args.erase(args.begin());  // the split leaves an empty first word
    try {
        check(trelmo::parse_align_options(args));
    } catch (const trelmo::AlignUsageError&) {
    }
    return 0;
}
