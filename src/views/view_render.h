// The views made band by band of rows and streamed to their files: for each band the inputs
// are read once (BandReader), every view's rows are made concurrently (RowMaker, one call per
// view and row, on all cores), and each view's band goes to its own row writer, the writers
// working concurrently too. Only a band of each view is ever held, so memory does not grow
// with the picture. The files are completed once every row is written.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

#include "base/cancel_token.h"
#include "base/progress.h"
#include "imaging/codecs/image_writer.h"
#include "imaging/pixel_format.h"

namespace trelmo {

// Rows per band.
inline constexpr std::size_t kViewBandRows = 32;

struct ViewRows {
    std::size_t width = 0;   // of the picture, and of the rows RowMaker makes
    std::size_t height = 0;  // of the picture and the views
    std::size_t crop = 0;    // columns taken off each side of every view
    PixelFormat format;      // of the views; their rows hold format.channels() floats per pixel
    std::size_t scratch_floats = 0;       // scratch each RowMaker call may use
    const CancelToken* cancel = nullptr;  // checked before each band (Cancelled), when given
    Progress* progress = nullptr;         // hears the share of the rows written, when given
};

// Reads the inputs of rows [y0, y1), which are asked for in order from the top.
using BandReader = std::function<void(std::size_t y0, std::size_t y1)>;

// Makes row y of view `view` (1 .. N) as width pixels of floats into `out`, with `z` (width
// floats) and `scratch` (scratch_floats) to use; returns the pixels it filled as holes.
using RowMaker = std::function<std::size_t(std::size_t view, std::size_t y, float* scratch,
                                           float* out, float* z)>;

// Makes every row of the views of `writers` (view i + 1 in writers[i], each opened for
// width - 2 * crop by height pixels of rows.format) and completes their files. Returns the
// hole pixels filled in all views together.
std::size_t render_views(const ViewRows& rows,
                         const std::vector<std::unique_ptr<ImageWriter>>& writers,
                         const BandReader& read_band, const RowMaker& make_row);

}  // namespace trelmo
