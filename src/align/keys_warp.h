// The warp of a full-depth frame: every output pixel takes the 4 x 4 samples around its point
// of the frame, weighted by the engine's Keys cubic (a = -0.5) in x and in y. Points beyond
// the frame are moved to its nearest edge point (so an uncovered border repeats the nearest
// covered pixel), taps beyond it repeat the edge sample. Per output row a table holds each
// pixel's tap columns, rows and weights; rows run in parallel bands. Results are rounded to
// nearest and clamped; the gains of the colour channels then go through a table per channel.
#pragma once

#include <array>

#include "align/align.h"

namespace trelmo::align {

// `gains` are linear-light factors applied to the colour channels (alpha and CMYK inks are
// never touched; pass all ones for none).
Image warp_frame(const Image& source, const std::array<double, 6>& to_frame, const Rect& output,
                 const std::array<double, 4>& gains);

}  // namespace trelmo::align
