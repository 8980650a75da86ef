// Depth rows of a band, read in order and widened.
#include "views/depth_band.h"

#include <algorithm>
#include <cstring>

#include "base/parallel.h"
#include "views/view_render.h"

namespace trelmo {

DepthBand::DepthBand(DepthRows& map, float jump)
    : map_(map),
      width_(map.width()),
      jump_(jump),
      raw_((kViewBandRows + 2) * width_),
      wide_(kViewBandRows * width_) {}

void DepthBand::read(std::size_t y0, std::size_t y1, const ColourBand* colours) {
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
            if (colours == nullptr) {
                widen_near_edges(slot(s - 1), slot(s), slot(std::min(s + 1, band_last_slot)),
                                 width_, jump_, wide_.data() + r * width_);
                continue;
            }
            // The row itself stands in for the rows beyond the picture's top and bottom.
            const std::size_t y = y0 + r;
            const bool top = y == 0;
            const bool bottom = y + 1 >= height;
            EdgeRows e{};
            e.depths[0] = top ? slot(s) : slot(s - 1);
            e.depths[1] = slot(s);
            e.depths[2] = bottom ? slot(s) : slot(s + 1);
            e.colours[0] = colours->row(top ? y : y - 1);
            e.colours[1] = colours->row(y);
            e.colours[2] = colours->row(bottom ? y : y + 1);
            widen_mixed_edges(e, width_, colours->channels(), jump_, wide_.data() + r * width_);
        }
    });
}

void DepthBand::read_rows(std::size_t first_slot, std::size_t count) {
    for (std::size_t r = 0; r < count; ++r) {
        map_.next(slot(first_slot + r));
    }
}

}  // namespace trelmo
