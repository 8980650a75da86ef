// Filling the holes of a warped row: the pixels no surface reached, uncovered behind a near
// surface. They show what the picture never showed, so they are made from the far side of
// the hole, never from the near surface: the far side's pixels are mirrored into the hole
// (its texture carries on without one colour smeared across), as far as they belong to the
// same far surface, and the filled band is then smoothed by a [1 2 1] / 4 pass.
#pragma once

#include <cstddef>

namespace trelmo {

// Fills the holes (z == kNoSurface) of a row of `width` pixels of `channels` samples in
// place; filled pixels get the far side's depth. Pixels whose depth differs from the far
// side's edge pixel by more than `same_surface` are not mirrored in. Returns the number of
// pixels filled. A row without any surface is left as it is (the count says so).
std::size_t fill_holes(float* out, float* z, std::size_t width, int channels, float same_surface);

}  // namespace trelmo
