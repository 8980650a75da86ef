// The warp of one picture row into one view's row. The row is cut into surfaces where
// neighbouring pixels' shifts differ by more than a pixel (a depth edge); each surface is
// moved by its own per-pixel shift, resampled with the engine's bicubic filter at the exact
// sub-pixel position, its taps kept inside the surface (no colour is blended across a depth
// edge: the surface's end pixel is repeated instead, and beyond its centre the surface ends
// with that pixel's colour, so no lobe of the filter rings outside it). Where two surfaces
// land on one pixel the nearer wins. The first surface is extended leftwards and the last
// rightwards by their edge pixel, so points that come in from outside the picture repeat its
// edge; pixels that no
// surface reaches (uncovered behind a near surface) are left as holes for hole_fill.h.
#pragma once

#include <cstddef>
#include <limits>

namespace trelmo {

// The depth that marks a pixel no surface reached.
inline constexpr float kNoSurface = -std::numeric_limits<float>::infinity();

// Warps one row of `width` pixels. src: the row's samples, width * channels (1 to 4); depth:
// its depths 0 .. 1. A pixel of depth d moves by coefficient * (d - focus). out receives the
// view's samples, z each pixel's depth (kNoSurface where nothing landed; out is then left as
// it was). `shift` is scratch of `width` floats.
void warp_row(const float* src, const float* depth, std::size_t width, int channels,
              float coefficient, float focus, float* shift, float* out, float* z);

}  // namespace trelmo
