// The workshop's live wobble for a stereo pair: the pair reduced to the wobble's width,
// aligned as the pair run aligns it (the left picture the reference, the key subject scaled),
// its disparity estimated on the reduced pair, and every view made by the pair run's own
// two-sided synthesis at that size.
#pragma once

#include <cstddef>
#include <vector>

#include "base/cancel_token.h"
#include "imaging/image.h"
#include "views_cli/views_options.h"

namespace trelmo {

struct PairWobble {
    std::vector<Image> frames;  // views 1 .. N of the reduced pair
    Image left;                 // the reduced pair as aligned
    Image right;
    std::size_t full_width = 0;  // of the left picture
    std::size_t full_height = 0;
};

// The wobble of `views` views (>= 2) of the pair `options` names (its --key in pixels of the
// full left picture), the pair reduced to at most `max_width` columns. Checks `cancel`
// between the stages and the bands of rows.
PairWobble pair_wobble(const ViewsOptions& options, std::size_t views, std::size_t max_width,
                       const CancelToken& cancel = never_cancelled());

}  // namespace trelmo
