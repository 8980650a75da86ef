// Canvas sizes from a job's numbers, the picture's placement and the targets' positions.
#include "seq2print/canvas/canvas_geometry.h"

#include <cmath>

#include "base/checked_math.h"
#include "base/error.h"
#include "base/units.h"
#include "seq2print/canvas/interlace.h"

namespace trelmo {

// Turns a job's lengths and densities into whole pixels, rows and cells, then places the picture
// and the targets from those numbers. canvas_geometry comes first, since place_picture reads its
// result; target_columns needs only plain widths. Size products and sums are checked, so an
// overflow ends in an Error instead of a wrapped size.
std::string canvas_description(const CanvasGeometry& g) {
    return "The print canvas of " + std::to_string(g.canvas_ncells) + " cells of " +
           std::to_string(g.cs) + " pixels by " + std::to_string(g.canvas_heightp) + " rows";
}

CanvasGeometry canvas_geometry(double lpic, std::int64_t nim, PixelFormat mode, double frameh,
                               double framew, double marginv, double printden, double printdenv,
                               const std::string& tpos, std::int64_t nsteps, Prompt& prompt) {
    if (nim < 1) {
        throw Error("A canvas needs at least one sequence image.");
    }
    if (nsteps < 0) {
        throw Error("An alignment target cannot have a negative number of steps.");
    }
    CanvasGeometry g;
    g.framehp = mm2pix(frameh, printdenv);
    g.cpw = strip_width(printden, lpic, nim);
    // Half to even rounding makes an exact half fail too: 720 / 60 / 24 = 0.5 gives a strip of 0.
    if (g.cpw < 1) {
        prompt.show_error("Error", kSequenceTooLongMessage);
        throw EndRequest(kSequenceTooLongMessage);
    }
    // The lens pitch takes the place of a pixel density here, so the result counts cells.
    g.frame_ncells = mm2pix(framew, lpic);
    g.nim = nim;
    g.cs = checked_mul(g.cpw, nim, "cell size");
    g.nsteps = nsteps;
    g.tpatw = checked_mul(nsteps, g.cs, "alignment target width");
    g.marginvp = mm2pix(marginv, printdenv);
    g.canvas_heightp =
        checked_add(g.framehp, checked_mul(2, g.marginvp, "canvas height"), "canvas height");
    g.tpos = tpos;
    g.mode = mode;
    // "int" reserves no extra cells, "ec" one target width shared by both sides, and the last
    // branch a full target width on each side.
    if (tpos == "int") {
        g.canvas_ncells = g.frame_ncells;
    } else if (tpos == "ec") {
        g.canvas_ncells = checked_add(g.frame_ncells, nsteps, "canvas width");
    } else {
        g.canvas_ncells =
            checked_add(g.frame_ncells, checked_mul(2, nsteps, "canvas width"), "canvas width");
    }
    // The message reads canvas_ncells, cs and canvas_heightp, so all three must be set before this
    // product is tried.
    try {
        g.width_px = checked_mul(g.canvas_ncells, g.cs, "canvas width in pixels");
    } catch (const Error& e) {
        throw Error(canvas_description(g) + " cannot be created: " + e.what());
    }
    return g;
}

PicturePlacement place_picture(const CanvasGeometry& g, std::int64_t int_ncells,
                               std::int64_t rows) {
    // A picture wider than the frame gives a negative offset, and flooring keeps the odd pixel on
    // the left: -15 becomes -8, not -7.
    const std::int64_t frame_offset =
        floor_div(checked_mul(g.frame_ncells - int_ncells, g.cs, "picture offset"), 2);
    std::int64_t margin_offset = 0;
    if (g.tpos == "ext") {
        margin_offset = g.tpatw;
    } else if (g.tpos == "ec") {
        margin_offset = floor_div(g.tpatw, 2);
    }
    PicturePlacement p;
    p.hor_offset = checked_add(margin_offset, frame_offset, "picture offset");
    // Spare rows of 5 give 2.5, rounded to 2, while 7 give 3.5, rounded to 4.
    const std::int64_t ver_frame_offset = round_to_int(static_cast<double>(g.framehp - rows) / 2.0);
    p.ver_offset = checked_add(g.marginvp, ver_frame_offset, "picture offset");
    return p;
}

std::array<std::int64_t, 3> target_columns(std::int64_t width, std::int64_t tw, std::int64_t cs) {
    // With width 100, tw 20 and cs 15, the centre at 40 is 2.67 cells, cut to 2, so the copy
    // starts at column 30.
    const std::int64_t middle =
        checked_mul(trunc_to_int((static_cast<double>(width - tw) / 2.0) / static_cast<double>(cs)),
                    cs, "target offset");
    return {0, width - tw, middle};
}

}  // namespace trelmo
