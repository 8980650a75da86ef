// The stereo pair of trelmo-views --pair/--mpo read and aligned as trelmo-align --pair aligns
// it (the same library; the left picture the reference), at full size for the views or
// reduced for the workshop's live wobble.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "align/align.h"
#include "base/cancel_token.h"
#include "imaging/image.h"
#include "views_cli/views_options.h"

namespace trelmo {

// The aligned pair, the report's texts and the names.
struct AlignedPair {
    Image left;
    Image right;
    std::vector<std::uint8_t> profile;  // the left picture's
    align::AlignReport report;
    std::vector<std::string> names;
    PixelFormat format;
    std::size_t full_width = 0;  // of the left picture as read
    std::size_t full_height = 0;
};

// Reads the pair the options name and aligns it about the key subject (--key, in pixels of
// the left picture). With `max_width` > 0 both pictures are first reduced by the bicubic
// filter to at most that many columns of the left one (the right one by the same scale) and
// the key scaled with them. Refuses one picture given twice.
AlignedPair align_pair(const ViewsOptions& options, const CancelToken& cancel,
                       std::size_t max_width = 0);

}  // namespace trelmo
