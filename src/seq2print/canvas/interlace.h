// The print canvas of one job: its geometry, its striped background, and the operations that
// lay the alignment targets and the picture onto it and calibrate it to the print density.
//
// A job's print is not made with it: the job run computes the print band of rows by band of
// rows (run/print_bands.h) from the same geometry, so no canvas is ever held whole. Interlace
// is the whole-canvas form of that work, kept for the small canvases that need every row at
// once (the pitch chart's bands) and as the reference the bands are tested against.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/progress.h"
#include "imaging/image.h"
#include "imaging/pixel_format.h"
#include "seq2print/canvas/canvas_geometry.h"
#include "seq2print/canvas/targets.h"
#include "seq2print/prompt.h"

namespace trelmo {

inline const char* const kSequenceTooLongMessage =
    "Sequence too long for the specified printing pixel density.";

// The strip width for a sequence of `nim` images: (printden / lpic) / nim, divided in that
// order and rounded half to even. May be 0 when the sequence is too long for the density.
std::int64_t strip_width(double printden, double lpic, std::int64_t nim);

class Interlace {
  public:
    // Sizes the canvas from the job's numbers and paints its background. When the strip
    // width comes out below 1 it shows the error "Sequence too long for the specified
    // printing pixel density." through `prompt` and throws EndRequest. A canvas whose size
    // overflows or cannot be allocated is an Error.
    Interlace(double lpic, std::int64_t nim, PixelFormat mode, double frameh, double framew,
              double marginv, double printden, double printdenv, std::string tpos,
              std::int64_t nsteps, Prompt& prompt);

    // Fields in the order the constructor assigns them.
    std::int64_t int_ncells = 0;    // width of the placed picture, in cells
    std::int64_t nim = 0;           // number of images in the sequence
    double cs = 0.0;                // cell size in pixels; whole until calibrate
    std::int64_t cpw = 0;           // strip width in pixels
    double print_den = 0.0;         // horizontal print density of the job, pixels per inch
    double lpic = 0.0;              // lens pitch, lenses per inch; the realised one after calibrate
    PixelFormat mode;               // pixel format of the canvas
    double marginv = 0.0;           // vertical margin, mm
    std::string tpos;               // alignment pattern position code
    std::int64_t tpatw = 0;         // width reserved for one alignment target, pixels
    std::int64_t nsteps = 0;        // cells of an alignment target
    std::int64_t frame_ncells = 0;  // frame width in cells
    std::int64_t framehp = 0;       // frame height in rows
    std::int64_t canvas_heightp = 0;  // canvas height in rows
    std::int64_t canvas_ncells = 0;   // canvas width in cells
    Image im;                         // the canvas
    std::int64_t marginvp = 0;        // vertical margin in rows

    // The cell size as a whole number. Throws Error once calibration has made it fractional.
    std::int64_t whole_cs() const;

    // The canvas's geometry (while the cell size is whole).
    CanvasGeometry geometry() const;

    // The canvas as the alignment target sees it.
    TargetCanvas target_canvas() const { return {im.height(), cpw, cs, mode, marginvp}; }

    // Centres the picture `seq` (images of equal size, one pixel per cell) in the frame area
    // and lays it with the strip function. Sets int_ncells. Throws Error for an empty `seq`.
    // `progress` hears the share of the rows laid.
    void interlace(const std::vector<Image>& seq, Progress& progress = no_progress());

    // Builds one alignment target and pastes copies at the canvas's left edge, right edge and
    // middle (on the cell grid), in that order.
    void paste_targets(std::int64_t nsteps, double a, double d);

    // Resamples the canvas about its centre from lpic * cs to print_den pixels per inch;
    // afterwards cs is the realised cell size and lpic the realised pitch. `progress` hears
    // the share of the rows resampled.
    void calibrate(double lpic, double print_den, Progress& progress = no_progress());
};

}  // namespace trelmo
