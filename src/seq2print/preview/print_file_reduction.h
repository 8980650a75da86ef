// The reduced copy of a print file (lens_view.h), made while the file is read row by row, so a
// print of gigapixels is never held whole.
#pragma once

#include <cstddef>
#include <string>

#include "base/cancel_token.h"
#include "base/progress.h"
#include "seq2print/preview/lens_view.h"
#include "seq2print/preview/print_geometry.h"

namespace trelmo {

// Where the print lies in its file: its top-left pixel at (left, top) of a file `width` x
// `height` pixels. A print with printer's marks lies inside white borders; 0 x 0 means the
// file is the print itself.
struct PrintInFile {
    std::size_t left = 0;
    std::size_t top = 0;
    std::size_t width = 0;
    std::size_t height = 0;
};

// Reads the print at `path` into its reduced copy of at most `max_rows` picture rows, as its
// rows are read: a file stored turned (an Orientation tag) too, each stored pixel summed where
// it shows upright; a file in Lab is decoded whole first. `progress` hears the
// share of the rows read; `cancel` is checked between them (throwing Cancelled). Throws Error
// naming the file when it cannot be read or is not as large as `g` says.
ReducedPrint reduce_print_file(const std::string& path, const PrintGeometry& g,
                               std::size_t max_rows, Progress& progress = no_progress(),
                               const CancelToken& cancel = never_cancelled(),
                               const PrintInFile& at = {});

}  // namespace trelmo
