// The exposure of a frame matched to the reference's: per colour channel, the ratio of the
// light of the reference to the light of the frame over the area both show (the output
// rectangle), measured on their reduced linear-light copies. Samples near black or near
// white in either frame are left out: clipped light has no ratio.
#pragma once

#include <array>

#include "align/align.h"

namespace trelmo::align {

std::array<double, 4> exposure_gains(const AlignFrame& reference, const AlignFrame& frame,
                                     const std::array<double, 6>& to_frame, const Rect& output);

}  // namespace trelmo::align
