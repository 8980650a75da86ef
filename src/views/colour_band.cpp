// Colour rows of a band, read in order with one row of margin.
#include "views/colour_band.h"

#include <algorithm>
#include <cstring>

#include "base/parallel.h"
#include "views/view_files.h"
#include "views/view_render.h"
#include "views/view_samples.h"

namespace trelmo {

// Holds a sliding window of picture rows converted to floats. The stream only moves forward, so
// read() carries the two rows that neighbouring bands share over to the front and fetches just the
// rest. row() then serves lookups until the next read().
ColourBand::ColourBand(RowStream& picture)
    : picture_(picture),
      channels_(view_format(picture.format()).channels()),
      row_floats_(picture.width() * static_cast<std::size_t>(channels_)),
      bytes_((kViewBandRows + 1) * picture.row_bytes()),
      floats_((kViewBandRows + 2) * row_floats_) {}

void ColourBand::read(std::size_t y0, std::size_t y1) {
    const std::size_t last = std::min(y1, picture_.height() - 1);
    if (y0 == 0) {
        read_rows(1, last + 1);
        std::memcpy(slot(0), slot(1), row_floats_ * sizeof(float));
    } else {
        // After band [0, 64), band [64, 128) finds rows 63 and 64 in slots 64 and 65. A band of
        // one row makes the two ranges overlap, hence memmove.
        std::memmove(slot(0), slot(y0 - y0_), 2 * row_floats_ * sizeof(float));
        if (last > y0) {
            read_rows(2, last - y0);
        }
    }
    y0_ = y0;
    last_ = last;
}

const float* ColourBand::row(std::size_t y) const {
    const std::size_t r = std::min(y, last_);
    return floats_.data() + (r + 1 - y0_) * row_floats_;
}

void ColourBand::read_rows(std::size_t first_slot, std::size_t count) {
    picture_.read(count, bytes_.data());
    // Reading is sequential; the conversion can be shared out because each row fills its own slot.
    parallel_rows(count, 4, [&](std::size_t r0, std::size_t r1) {
        for (std::size_t r = r0; r < r1; ++r) {
            colour_floats(bytes_.data() + r * picture_.row_bytes(), picture_.format(),
                          picture_.width(), slot(first_slot + r));
        }
    });
}

}  // namespace trelmo
