// The disparity maps of a stereo pair, both ways: OpenCV's semi-global matching (StereoSGBM)
// of the left picture against the right and of the right against the left (the pair mirrored),
// on a copy reduced to at most kEstimateWidth pixels wide, to sixteenths of a pixel; the
// left-right consistency check marks what one camera alone sees or what matching could not
// tell, and those pixels are filled from the far side (consistency.h); the maps are then
// smoothed by the edge-aware filter guided by their pictures (edge_aware_filter.h), brought
// to the pictures' size and filtered once more there, so that depth edges sit on the full
// picture's colour edges.
#pragma once

#include <cstddef>

#include "base/cancel_token.h"
#include "disparity/disparity_map.h"
#include "imaging/image.h"

namespace trelmo {

// The widest copy matched; wider pairs are matched on a reduced copy.
inline constexpr std::size_t kEstimateWidth = 1600;

// The search's reach, either side of zero, for a pair `width` pixels wide: 5 % of the width
// (at least 16 pixels).
int default_max_disparity(std::size_t width);

struct DisparitySettings {
    int max_disparity = 0;  // pixels of the pictures either side of zero; 0: the default
};

struct StereoDisparity {
    DisparityMap left;
    DisparityMap right;
    int max_disparity = 0;        // the reach searched, pixels of the pictures
    double reduction = 1.0;       // the pictures' width over the width matched
    double reliable_share = 0.0;  // of the left picture's pixels that the check kept
    // The robust range of the left picture's kept disparities (its 1st and 99th percentiles).
    float farthest = 0.0f;
    float nearest = 0.0f;
    // What the left camera alone sees is background behind near objects' edges: of the runs
    // of the left picture's rejected pixels between a farther and a nearer kept surface, how
    // many (`occlusion_runs`) and the share of them that look like the farther one (near 1
    // for a pair in order; near 0 for one given the wrong way round, whose depth is inverted).
    std::size_t occlusion_runs = 0;
    double occlusions_in_order = 0.0;
};

// The maps of an aligned pair (one size; any pixel format: matched on their luma, filtered
// on their colours). Error for pictures of different sizes; Cancelled when asked between the
// steps.
StereoDisparity estimate_disparity(const Image& left, const Image& right,
                                   const DisparitySettings& settings,
                                   const CancelToken& cancel = never_cancelled());

}  // namespace trelmo
