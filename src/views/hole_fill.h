// Filling the holes of a warped row: the pixels no surface reached, uncovered behind a near
// surface. They show what the picture never showed, so they are made from the far side of
// the hole, never from the near surface: every pixel of the hole gets the mean colour of the
// far side's nearest pixels (up to kHoleFillPixels of them, as far as they belong to the same
// far surface). The mean follows the far side's colour without repeating one pixel's texture
// across the hole, and without mirroring it (which turns vertical texture into chevrons along
// a slanted silhouette).
#pragma once

#include <cstddef>

namespace trelmo {

// The far side's pixels whose mean fills a hole.
inline constexpr std::size_t kHoleFillPixels = 4;

// Fills the holes (z == kNoSurface) of a row of `width` pixels of `channels` samples in
// place; filled pixels get the far side's depth. Pixels whose depth differs from the far
// side's edge pixel by more than `same_surface` are not taken into the mean. Returns the
// number of pixels filled. A row without any surface is left as it is (the count says so).
std::size_t fill_holes(float* out, float* z, std::size_t width, int channels, float same_surface);

}  // namespace trelmo
