// Views from layers: pictures of one size with alpha (grey or RGB, with or without alpha, 8 or
// 16 bits), each at its own depth (one number, or its own depth map). In every view each layer
// is moved by the shift of its depth (row_warp.h), colour and alpha resampled together as
// premultiplied samples, and the layers are composited far to near per pixel ("over", with
// straight alpha undone at the end). A view pixel that no layer covers is filled as a depth
// map's hole is (hole_fill.h). The views are RGB unless every layer is grey, 16-bit when any
// layer is, and carry the first profile among the layers.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "base/cancel_token.h"
#include "base/progress.h"
#include "views/layer_file.h"
#include "views/view_messages.h"
#include "views/view_shift.h"

namespace trelmo {

// At most this many layers are composited.
inline constexpr std::size_t kMaxLayers = 64;

struct LayerViewsJob {
    std::vector<LayerEntry> layers;
    bool invert_depth = false;            // black is near in the layers' depth maps
    ViewShift shift;                      // its view count is outputs.size()
    std::size_t crop = 0;                 // columns taken off each side of every view
    std::vector<std::string> outputs;     // the files of views 1 .. N; the extension chooses
    const CancelToken* cancel = nullptr;  // checked between bands of rows, when given
    Progress* progress = nullptr;         // hears the share of the rows written, when given
    std::string scratch_folder;  // where inputs stored turned are laid out ("" the system's)
};

struct LayerSize {
    std::size_t width = 0;
    std::size_t height = 0;
};

// The layers' common upright size, read from their headers. Errors name a layer that cannot
// be read, and layers of different sizes.
LayerSize layer_size(const std::vector<LayerEntry>& layers);

// The depth that the layers show around the pixel (x, y): per pixel of its 5 x 5
// neighbourhood the depth of the nearest layer that is at least half opaque there (the
// farthest layer's where none is), and their median.
double layer_depth_around(const std::vector<LayerEntry>& layers, std::size_t x, std::size_t y,
                          bool invert);

// Makes and writes the views; returns the pixels that no layer covered in any view (filled).
// On failure none of the files is left. Errors name the file concerned.
std::size_t make_layer_views(const LayerViewsJob& job, const ViewMessages& messages);

}  // namespace trelmo
