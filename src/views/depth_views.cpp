// The depth-map view maker: band reading, depth widening, per-view warps and hole filling.
#include "views/depth_views.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "base/error.h"
#include "base/message_text.h"
#include "base/parallel.h"
#include "views/colour_band.h"
#include "views/depth_band.h"
#include "views/depth_map.h"
#include "views/depth_row.h"
#include "views/hole_fill.h"
#include "views/row_stream.h"
#include "views/row_warp.h"
#include "views/view_files.h"
#include "views/view_render.h"
#include "views/view_samples.h"

namespace trelmo {

// Turns one picture and its depth map into several shifted views in one pass over the rows. Both
// inputs are opened and the crop checked before the writers are, and the writers before any band
// is read. render_views is then given two callbacks: read_band loads rows into the shared colour
// and depth bands, and make_row warps one of those rows for one view and fills its holes.
void make_depth_views(const DepthViewsJob& job, const ViewMessages& messages) {
    RowStream picture(job.picture, 256, job.scratch_folder);
    const std::size_t width = picture.width();
    const std::size_t height = picture.height();
    std::unique_ptr<RowStream> map =
        open_depth_map(job.depth_map, width, height, messages, job.scratch_folder);
    // At least one column must remain, and width - 2 * crop below is unsigned and would wrap
    // round: a width of 100 takes a crop of 49 (2 columns left) but not 50.
    if (2 * job.crop >= width) {
        throw Error("The picture " + quoted_path_for_message(job.picture) +
                    " is too narrow to crop " + std::to_string(job.crop) +
                    " columns off each side.");
    }
    ViewRows rows;
    rows.width = width;
    rows.height = height;
    rows.crop = job.crop;
    rows.format = view_format(picture.format());
    rows.scratch_floats = width;
    rows.cancel = job.cancel;
    rows.progress = job.progress;
    const auto channels = static_cast<std::size_t>(rows.format.channels());
    const auto writers = open_view_writers(job.outputs, width - 2 * job.crop, height, rows.format,
                                           picture.icc_profile());

    ViewShift shift = job.shift;
    shift.views = job.outputs.size();
    // Slot 0 is unused, so that make_row can index by the view's number, 1 to N.
    std::vector<float> coefficient(shift.views + 1);
    for (std::size_t v = 1; v <= shift.views; ++v) {
        coefficient[v] = static_cast<float>(shift.coefficient(v));
    }
    const auto focus = static_cast<float>(shift.focus);
    const float jump = edge_jump(shift.parallax);

    // DepthRows keeps a reference to the stream, so `map` must outlive it.
    DepthRows map_depths(*map, width, height, job.invert_depth);
    DepthBand depth(map_depths, jump);
    ColourBand colours(picture);
    // Colours come first, because the depth band is handed the colour band for the same rows.
    const auto read_band = [&](std::size_t y0, std::size_t y1) {
        colours.read(y0, y1);
        depth.read(y0, y1, &colours);
    };
    const auto make_row = [&](std::size_t view, std::size_t y, float* scratch, float* out,
                              float* z) -> std::size_t {
        warp_row(colours.row(y), depth.row(y), width, static_cast<int>(channels), coefficient[view],
                 focus, scratch, out, z);
        return fill_holes(out, z, width, static_cast<int>(channels), jump);
    };
    render_views(rows, writers, read_band, make_row);
}

}  // namespace trelmo
