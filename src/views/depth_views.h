// Views from a picture and its depth map: every view's row is made from one picture row and
// the depth rows around it (row_warp.h, hole_fill.h), all views at once, streamed to their
// files. The views keep the picture's pixel format without alpha (grey, RGB or CMYK, 8 or 16
// bits; the file format may hold less: JPEG is 8-bit) and carry its ICC profile; a picture
// with an Orientation tag is turned upright first.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "base/cancel_token.h"
#include "base/progress.h"
#include "views/view_messages.h"
#include "views/view_shift.h"

namespace trelmo {

struct DepthViewsJob {
    std::string picture;
    std::string depth_map;
    bool invert_depth = false;            // black is near
    ViewShift shift;                      // its view count is outputs.size()
    std::size_t crop = 0;                 // columns taken off each side of every view
    std::vector<std::string> outputs;     // the files of views 1 .. N; the extension chooses
    const CancelToken* cancel = nullptr;  // checked between bands of rows, when given
    Progress* progress = nullptr;         // hears the share of the rows written, when given
    std::string scratch_folder;  // where inputs stored turned are laid out ("" the system's)
};

// Makes and writes the views. Each file is complete when this returns; on failure none of
// them is left. Errors name the file concerned.
void make_depth_views(const DepthViewsJob& job, const ViewMessages& messages);

}  // namespace trelmo
