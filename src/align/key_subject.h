// Finding the key subject in a frame: the patch around the key point of the reference frame
// is looked for along the same row of the frame brought into the reference's geometry
// (rotation, scale and vertical offset removed), by normalised correlation, refined to a
// fraction of a pixel by a parabola through the peak and repeated on the patch resampled at
// the found offset until the offset stays put. How much better it matches there than 2 px or
// more away tells whether its place is sure.
#pragma once

#include "align/similarity.h"
#include "imaging/image.h"

namespace trelmo::align {

struct KeyMatch {
    double offset = 0.0;  // where the key's neighbourhood lies, minus the key's x, px
    double score = 0.0;   // its normalised correlation (1: the same patch)
    // The best correlation at least kRivalDistance px from the found place, and how far from
    // it: a neighbourhood with little detail across (a smooth post, a blurred background) or
    // a repeating one matches about as well there, and its place is not known.
    double rival = -1.0;
    int rival_distance = 0;
};

inline constexpr int kRivalDistance = 2;

// The radius of the key's patch, full-size pixels.
inline constexpr int kKeyRadius = 15;

// Looks for the key (kx, ky) of `reference` in `frame` seen through `to_aligned` (whose tx
// is ignored), at offsets from `low` to `high` pixels.
KeyMatch match_key(const Image& reference, const Image& frame, const Similarity& to_aligned,
                   double kx, double ky, double low, double high);

}  // namespace trelmo::align
