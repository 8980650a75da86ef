// The depth-map view maker: band reading, depth widening, per-view warps and hole filling.
#include "views/depth_views.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "base/error.h"
#include "base/message_text.h"
#include "base/parallel.h"
#include "views/depth_map.h"
#include "views/depth_row.h"
#include "views/hole_fill.h"
#include "views/row_stream.h"
#include "views/row_warp.h"
#include "views/view_files.h"
#include "views/view_render.h"
#include "views/view_samples.h"

namespace trelmo {

namespace {

// The depth rows of the band [y0, y1) and of one row on each side, as depths, and the band's
// rows after widening. Slot r holds row y0 - 1 + r; rows beyond the map repeat its edge row.
class DepthBand {
  public:
    DepthBand(RowStream& map, bool invert, float jump)
        : map_(map),
          width_(map.width()),
          samples_(map.format(), map.width(), invert),
          jump_(jump),
          bytes_(kViewBandRows * map.row_bytes()),
          raw_((kViewBandRows + 2) * width_),
          wide_(kViewBandRows * width_) {}

    void read(std::size_t y0, std::size_t y1) {
        const std::size_t height = map_.height();
        const std::size_t last = std::min(y1, height - 1);  // the last row the band needs
        if (y0 == 0) {
            read_rows(1, last + 1);  // rows 0 .. last into slots 1 ..
            std::memcpy(slot(0), slot(1), width_ * sizeof(float));
        } else {
            // Rows y0 - 1 and y0 were read with the band before, in whose slots row y sits
            // at y - (its y0) + 1.
            std::memmove(slot(0), slot(y0 - y0_), 2 * width_ * sizeof(float));
            if (last > y0) {
                read_rows(2, last - y0);
            }
        }
        y0_ = y0;
        const std::size_t band_last_slot = last - y0 + 1;  // slot of row `last`
        parallel_rows(y1 - y0, 4, [&](std::size_t r0, std::size_t r1) {
            for (std::size_t r = r0; r < r1; ++r) {
                const std::size_t s = r + 1;  // slot of row y0 + r
                widen_near_edges(slot(s - 1), slot(s), slot(std::min(s + 1, band_last_slot)),
                                 width_, jump_, wide_.data() + r * width_);
            }
        });
    }

    // The widened depths of row y of the band read last.
    const float* row(std::size_t y) const { return wide_.data() + (y - y0_) * width_; }

  private:
    float* slot(std::size_t s) { return raw_.data() + s * width_; }

    void read_rows(std::size_t first_slot, std::size_t count) {
        map_.read(count, bytes_.data());
        for (std::size_t r = 0; r < count; ++r) {
            samples_.convert(bytes_.data() + r * map_.row_bytes(), slot(first_slot + r));
        }
    }

    RowStream& map_;
    std::size_t width_;
    DepthSamples samples_;
    float jump_;
    std::vector<std::uint8_t> bytes_;
    std::vector<float> raw_;
    std::vector<float> wide_;
    std::size_t y0_ = 0;  // of the band read last
};

}  // namespace

void make_depth_views(const DepthViewsJob& job, const ViewMessages& messages) {
    RowStream picture(job.picture);
    const std::size_t width = picture.width();
    const std::size_t height = picture.height();
    std::unique_ptr<RowStream> map = open_depth_map(job.depth_map, width, height, messages);
    if (2 * job.crop >= width) {
        throw Error("The picture " + quoted_path_for_message(job.picture) +
                    " is too narrow to crop " + std::to_string(job.crop) + " columns off each side.");
    }
    ViewRows rows;
    rows.width = width;
    rows.height = height;
    rows.crop = job.crop;
    rows.format = view_format(picture.format());
    rows.scratch_floats = width;
    const auto channels = static_cast<std::size_t>(rows.format.channels());
    const auto writers = open_view_writers(job.outputs, width - 2 * job.crop, height, rows.format,
                                           picture.icc_profile());

    ViewShift shift = job.shift;
    shift.views = job.outputs.size();
    std::vector<float> coefficient(shift.views + 1);
    for (std::size_t v = 1; v <= shift.views; ++v) {
        coefficient[v] = static_cast<float>(shift.coefficient(v));
    }
    const auto focus = static_cast<float>(shift.focus);
    const float jump = edge_jump(shift.parallax);

    DepthBand depth(*map, job.invert_depth, jump);
    std::vector<std::uint8_t> picture_bytes(kViewBandRows * picture.row_bytes());
    std::vector<float> colours(kViewBandRows * width * channels);
    std::size_t band_y0 = 0;
    const auto read_band = [&](std::size_t y0, std::size_t y1) {
        picture.read(y1 - y0, picture_bytes.data());
        parallel_rows(y1 - y0, 4, [&](std::size_t r0, std::size_t r1) {
            for (std::size_t r = r0; r < r1; ++r) {
                colour_floats(picture_bytes.data() + r * picture.row_bytes(), picture.format(),
                              width, colours.data() + r * width * channels);
            }
        });
        depth.read(y0, y1);
        band_y0 = y0;
    };
    const auto make_row = [&](std::size_t view, std::size_t y, float* scratch, float* out,
                              float* z) -> std::size_t {
        warp_row(colours.data() + (y - band_y0) * width * channels, depth.row(y), width,
                 static_cast<int>(channels), coefficient[view], focus, scratch, out, z);
        return fill_holes(out, z, width, static_cast<int>(channels), jump);
    };
    render_views(rows, writers, read_band, make_row);
}

}  // namespace trelmo
