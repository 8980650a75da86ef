// The live wobble preview of the views step: the picture and its depth map reduced once to a
// copy at most kWobbleWidth pixels wide, and every view of that copy made in memory by the view
// maker's own row warp and hole filling, each time the view count, the focus or the budget
// changes. The copy's views move as the full views will, scaled: a parallax of P pixels of
// the picture is P times the copy's scale.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "base/cancel_token.h"
#include "imaging/image.h"
#include "views/view_messages.h"
#include "views/view_shift.h"

namespace trelmo {

inline constexpr std::size_t kWobbleWidth = 1000;

struct WobbleScene {
    std::size_t full_width = 0;   // of the picture
    std::size_t full_height = 0;  //
    Image picture;                // the reduced copy, 8-bit RGB
    std::vector<float> colours;   // its samples as floats, 3 per pixel
    std::vector<float> depths;    // its depths 0 .. 1 (white near, or black when inverted)

    std::size_t width() const { return picture.width(); }
    std::size_t height() const { return picture.height(); }
    // Pixels of the copy per pixel of the picture.
    double scale() const { return static_cast<double>(width()) / static_cast<double>(full_width); }
};

// Reads the picture and its depth map with the view maker's own readers (the picture upright,
// the map at the picture's size: RowStream, open_depth_map) and reduces both to at most
// `max_width` columns at the picture's aspect: the picture with the bicubic filter, the map by
// the nearest pixel (no new depths at edges), taking its rows one at a time. Notes and
// warnings about the map (another size, a colour map) go to `messages`, as the views' own.
// Checks `cancel` between blocks of rows. Errors name the file.
WobbleScene reduce_scene(const std::string& picture, const std::string& depth_map, bool invert,
                         std::size_t max_width, const ViewMessages& messages,
                         const CancelToken& cancel = never_cancelled());

// The scene made directly from images in memory (for tests and the benchmark): `picture` in
// any format, `depth` 8- or 16-bit grey of the same size.
WobbleScene scene_from_images(const Image& picture, const Image& depth, bool invert,
                              std::size_t max_width);

// Views 1 .. shift.views of the copy, 8-bit RGB at its size, for `shift` given in pixels of
// the full picture. All cores work; `cancel` is checked between views.
std::vector<Image> wobble_views(const WobbleScene& scene, const ViewShift& shift,
                                const CancelToken& cancel = never_cancelled());

// The focus that a click on the picture's pixel (x, y) picks: the median depth of the map
// around that pixel, as trelmo-views --focus-at X,Y takes it.
double focus_at(const std::string& depth_map, std::size_t full_width, std::size_t full_height,
                std::size_t x, std::size_t y, bool invert);

}  // namespace trelmo
