// Where the lens cells of a job's picture lie in its print. Computed from the job's numbers
// alone, as the canvas construction, the picture placement and the centred calibration place
// them: the uncalibrated canvas has cells of cs = cpw * nim pixels, the picture's cell i
// starts at column picture_left + i * cs, and the calibration moves a canvas position x to
// centre_out + (x - centre) * factor, with the left or the right half's factor.
#pragma once

#include <cstdint>
#include <vector>

#include "seq2print/run/job_run.h"
#include "seq2print/sequence/readim.h"

namespace trelmo {

struct PrintGeometry {
    double hppi = 0.0;               // horizontal print density, pixels per inch
    double vppi = 0.0;               // vertical print density (of the rows below)
    double job_lpic = 0.0;           // the measured lens pitch the print was made for
    double print_lpic = 0.0;         // the pitch the print realises
    std::int64_t nim = 0;            // views per cell
    std::int64_t cpw = 0;            // strip width before calibration, pixels
    std::int64_t cs = 0;             // cell size before calibration, pixels
    std::int64_t canvas_width = 0;   // before calibration
    std::int64_t centre = 0;         // canvas column of the calibration's centre line
    double left_factor = 1.0;        // scale of the columns left of the centre line
    double right_factor = 1.0;       // scale of the columns from the centre line on
    std::int64_t centre_out = 0;     // print column of the centre line
    std::int64_t print_width = 0;    // columns of the print
    std::int64_t print_height = 0;   // rows of the print
    std::int64_t picture_left = 0;   // canvas column where the picture's first cell starts
    std::int64_t picture_cells = 0;  // cells (lenses) of the picture
    std::int64_t picture_top = 0;    // first row of the picture
    std::int64_t picture_rows = 0;   // rows of the picture
};

// The geometry of the print of `job` made from `nim` views whose picture was fitted to
// `picture` (cells by rows; see fit_picture). Throws Error when the sequence is too long for
// the density or the sizes cannot be represented.
PrintGeometry print_geometry(const EngineJob& job, std::int64_t nim, FittedSize picture);

// The picture a sequence fitting the whole frame would make: every cell and row of the
// frame. Used when the sequence itself is not at hand.
FittedSize whole_frame(const EngineJob& job);

// The print position (in columns, fractional) of the canvas position `x`.
double print_position(const PrintGeometry& g, double x);

// The view counts from 1 up for which a print of `job` is `width` x `height` pixels.
std::vector<std::int64_t> fitting_view_counts(const EngineJob& job, std::int64_t width,
                                              std::int64_t height);

}  // namespace trelmo
