// Depth map rows as the warp takes them: depth d = the map's value divided by its format's
// maximum (255 or 65535; never stretched to the map's own range), so 0 .. 1 with white
// nearest, or black nearest when inverted. A colour map is read by its luma (the image
// library's integer rule), an alpha channel is ignored. Before warping, depth edges are
// widened towards the far side by one pixel, so that the thin band of mixed pixels at a
// near object's silhouette moves with the object instead of staying behind as a halo.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "imaging/pixel_format.h"

namespace trelmo {

// True when a depth map of this format holds colour, read by its luma.
bool depth_map_is_colour(PixelFormat format);

class DepthSamples {
  public:
    DepthSamples(PixelFormat format, std::size_t width, bool invert);

    // One row of `width` pixels in the map's format to depths 0 .. 1.
    void convert(const std::uint8_t* row, float* depth);

  private:
    PixelFormat format_;
    PixelFormat grey_;
    std::size_t width_;
    bool invert_;
    std::vector<std::uint8_t> scratch_;  // the row as grey, for colour maps
};

// The depth of a pixel after the plain widening (for layers, whose alpha holds the mixed
// pixels of their outlines): the largest of its own depth and those of its eight
// neighbours that are nearer by more than `jump`. `above` and `below` are the neighbouring
// rows (the row itself at the picture's top and bottom).
void widen_near_edges(const float* above, const float* row, const float* below, std::size_t width,
                      float jump, float* out);

// The widening of a picture's depth edges guided by its colours. A pixel beside a neighbour
// nearer by more than `jump` is measured on the line from the far side's colour (the pixels
// beyond it, on its own surface) to the near neighbour's: it takes the neighbour's depth only
// where its colour lies past the middle, that is where the near surface covers most of it. The
// pixels beside it along the edge measure the same edge, and the mean of their shares decides
// (a silhouette's coverage changes slowly along it, a texture's colour does not); a pixel
// measured alone must lie past the middle by more than the far side's own texture moves a
// colour along that line. A near pixel that a map a pixel too small gives the far depth, or a
// mixed pixel mostly covered by the object, so moves with the object; a pixel that is mostly
// the background's (an exact map's edge) stays where it is, so no fringe of the picture's
// background is carried along a silhouette. The far side is measured twice: beside the pixel,
// and one pixel further out, past the mixed pixel of an object whose map is a pixel too small
// (the picture's colour edge a pixel outside the map's). A near surface at most kThinSurface
// pixels wide along its row (a stick, a wire) widens as the plain widening does: the warp
// draws a surface a whole number of pixels wide, so such a surface would lose a large share
// of its colour with its mixed neighbours left behind, while those neighbours carried along
// hold just that share. A neighbour without a far pixel beyond on the pixel's own surface (at
// the picture's edge, or across a far gap one pixel wide) widens nothing. `rows` holds the
// rows above, the row itself and below (the row itself at the picture's top and bottom),
// `channels` (1 to 4) floats per pixel. `rules` can leave out the thin surfaces and the second
// far side, for a disparity map estimated from the pictures themselves: its edges already
// follow the colours and its narrow runs are mostly the estimate's noise (with them the pair's
// views came out 0.7 to 0.9 dB worse where only one camera sees).
inline constexpr std::ptrdiff_t kThinSurface = 3;
struct EdgeRows {
    const float* colours[3];
    const float* depths[3];
};
struct MixedEdgeRules {
    bool thin_surfaces = true;    // surfaces at most kThinSurface wide widen plainly
    bool map_edge_inside = true;  // the far side also measured one pixel further out
};
inline constexpr MixedEdgeRules kEstimatedMapRules{false, false};
void widen_mixed_edges(const EdgeRows& rows, std::size_t width, int channels, float jump,
                       float* out, MixedEdgeRules rules = {});

// The depth difference that counts as an edge for views of `parallax`: the one that moves
// the outermost views' neighbours more than a pixel apart.
float edge_jump(double parallax);

}  // namespace trelmo
