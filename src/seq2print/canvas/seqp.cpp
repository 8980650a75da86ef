// The background sequence and its colour rules.
#include "seq2print/canvas/seqp.h"

#include <cmath>
#include <utility>

#include "base/error.h"

namespace trelmo {

// Builds the solid images whose strips form the canvas background, with is_black choosing the
// colour of each index. The checks must run before crseq, which casts the counts to unsigned
// sizes. They also matter to is_black, which handles any rule but "edge" as "center".
seqp::seqp(PixelFormat mode_in, std::string geo_in, std::int64_t nim_in, std::int64_t ncells_in,
           std::int64_t height_in)
    : geo(std::move(geo_in)), mode(mode_in), ncells(ncells_in), height(height_in) {
    if (geo != "edge" && geo != "center") {
        throw Error("Unknown background colour rule \"" + geo + "\".");
    }
    if (nim_in < 0 || ncells < 0 || height < 0) {
        throw Error("A background sequence cannot have a negative count or size.");
    }
    im = crseq(nim_in);
}

bool seqp::is_black(const std::string& geo, std::int64_t i, std::int64_t nim_in) {
    const double icenter = static_cast<double>(nim_in) / 2.0;
    const auto di = static_cast<double>(i);
    if (geo == "edge") {
        // Of 3 images, 0 and 1 are black, so an odd middle image counts as black.
        return di <= icenter - 0.5;
    }
    // Of 4 images, 1 and 2 are black. Of 2, neither is, because both distances equal the limit of
    // 0.5 and the comparison is strict.
    return std::fabs(di + 0.5 - icenter) < icenter / 2.0;
}

std::vector<Image> seqp::crseq(std::int64_t nim_in) const {
    std::vector<Image> images;
    images.reserve(static_cast<std::size_t>(nim_in));
    const Color b = black(mode);
    const Color w = white(mode);
    for (std::int64_t i = 0; i < nim_in; ++i) {
        images.emplace_back(static_cast<std::size_t>(ncells), static_cast<std::size_t>(height),
                            mode, is_black(geo, i, nim_in) ? b : w);
    }
    return images;
}

}  // namespace trelmo
