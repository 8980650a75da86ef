// The geometry of a print from its job's numbers: canvas size, picture placement and the
// centred calibration's mapping from canvas columns to print columns.
#include "seq2print/preview/print_geometry.h"

#include <cmath>

#include "base/checked_math.h"
#include "base/error.h"
#include "base/units.h"
#include "seq2print/calibration/calibrate_in_place.h"
#include "seq2print/canvas/interlace.h"

namespace trelmo {

namespace {

// Mixed units: `cells` and `frame_ncells` count lens cells, `rows`, `marginvp` and `framehp` count
// print rows, and `tpatw` counts canvas pixels.
struct CanvasSize {
    std::int64_t cells = 0;
    std::int64_t rows = 0;
    std::int64_t marginvp = 0;
    std::int64_t framehp = 0;
    std::int64_t frame_ncells = 0;
    std::int64_t tpatw = 0;
};

CanvasSize canvas_size(const EngineJob& job, std::int64_t cs) {
    CanvasSize c;
    const std::int64_t nsteps = target_steps(job.hppi, job.lpic);
    c.frame_ncells = mm2pix(job.fw, job.lpic);
    c.framehp = mm2pix(job.fh, job.vppi);
    c.marginvp = mm2pix(job.marginh, job.vppi);
    c.rows = checked_add(c.framehp, checked_mul(2, c.marginvp, "canvas height"), "canvas height");
    c.tpatw = checked_mul(nsteps, cs, "alignment target width");
    if (job.tpos == "int") {
        // The alignment target's position decides the extra width: "int" adds none, "ec" adds
        // nsteps cells in all, and any other value adds nsteps cells twice.
        c.cells = c.frame_ncells;
    } else if (job.tpos == "ec") {
        c.cells = checked_add(c.frame_ncells, nsteps, "canvas width");
    } else {
        c.cells =
            checked_add(c.frame_ncells, checked_mul(2, nsteps, "canvas width"), "canvas width");
    }
    return c;
}

}  // namespace

FittedSize whole_frame(const EngineJob& job) {
    // The width is converted with the lens pitch and the height with the vertical density, which
    // gives cells by rows.
    return FittedSize{mm2pix(job.fw, job.lpic), mm2pix(job.fh, job.vppi)};
}

PrintGeometry print_geometry(const EngineJob& job, std::int64_t nim, FittedSize picture) {
    if (nim < 1) {
        throw Error("A print needs at least one view.");
    }
    PrintGeometry g;
    g.hppi = job.hppi;
    g.vppi = job.vppi;
    g.job_lpic = job.lpic;
    g.nim = nim;
    g.cpw = strip_width(job.hppi, job.lpic, nim);
    if (g.cpw < 1) {
        throw Error(std::string(kSequenceTooLongMessage) + " (" + std::to_string(nim) + " views)");
    }
    // A cell is a whole number of equal strips, so cs may differ from the true lens pitch in
    // pixels; the calibration below makes up the difference.
    g.cs = checked_mul(g.cpw, nim, "cell size");
    const CanvasSize c = canvas_size(job, g.cs);
    g.canvas_width = checked_mul(c.cells, g.cs, "canvas width in pixels");
    // With one column the centre line would be at 1 / 2 = 0, leaving no columns to its left.
    if (g.canvas_width < 2) {
        throw Error("The print of this job would be narrower than 2 columns.");
    }
    g.print_height = c.rows;

    // The second argument is the density at which cells of cs pixels match the lens pitch exactly:
    // 50 lenses per inch with cs 12 give 600 pixels per inch. The plan scales from there to the
    // printer's density.
    const CalibrationPlan plan = plan_calibration(static_cast<std::size_t>(g.canvas_width),
                                                  job.lpic * static_cast<double>(g.cs), job.hppi);
    g.centre = g.canvas_width / 2;
    g.left_factor = plan.left.factor;
    g.right_factor = plan.right.factor;
    g.centre_out = static_cast<std::int64_t>(plan.left.crop);
    g.print_width = static_cast<std::int64_t>(plan.out_width);
    // A calibrated cell is cs * factor print pixels wide. With cs 12, factor 1.01 and 600 pixels
    // per inch, that is 12.12 pixels, or about 49.5 lenses per inch.
    g.print_lpic = (1.0 / (static_cast<double>(g.cs) * plan.right.factor)) * job.hppi;

    // Moves the frame right by the part of the target on its left: the full target width for
    // "ext", half of it for "ec".
    std::int64_t margin_offset = 0;
    if (job.tpos == "ext") {
        margin_offset = c.tpatw;
    } else if (job.tpos == "ec") {
        margin_offset = floor_div(c.tpatw, 2);
    }
    // Centres the picture in pixels, not whole cells: 3 spare cells of 12 pixels give an offset of
    // 18, one and a half cells. A picture wider than the frame gives a negative offset, rounded
    // down.
    const std::int64_t frame_offset =
        floor_div(checked_mul(c.frame_ncells - picture.width, g.cs, "picture offset"), 2);
    g.picture_left = checked_add(margin_offset, frame_offset, "picture offset");
    g.picture_cells = picture.width;
    g.picture_top =
        c.marginvp + round_to_int(static_cast<double>(c.framehp - picture.height) / 2.0);
    g.picture_rows = picture.height;
    return g;
}

double print_position(const PrintGeometry& g, double x) {
    const double from_centre = x - static_cast<double>(g.centre);
    // Both halves meet at centre_out, so the mapping has no jump at the centre line. With centre
    // 600, centre_out 594 and left factor 0.99, x = 500 maps to 594 - 99 = 495.
    const double factor = from_centre < 0.0 ? g.left_factor : g.right_factor;
    return static_cast<double>(g.centre_out) + from_centre * factor;
}

std::vector<std::int64_t> fitting_view_counts(const EngineJob& job, std::int64_t width,
                                              std::int64_t height) {
    std::vector<std::int64_t> counts;
    // A strip of at least one pixel needs (hppi / lpic) / nim above one half.
    const double most = std::floor(2.0 * job.hppi / job.lpic) + 1.0;
    // The negated test also rejects NaN, and the upper bound keeps the loop and the cast below
    // within reason.
    if (!(most >= 1.0) || most > 1e7) {
        return counts;
    }
    const auto limit = static_cast<std::int64_t>(most);
    for (std::int64_t nim = 1; nim <= limit; ++nim) {
        if (strip_width(job.hppi, job.lpic, nim) < 1) {
            break;
        }
        try {
            // The whole frame can stand in for the real picture because the picture's size affects
            // its placement, not the print's width or height.
            const PrintGeometry g = print_geometry(job, nim, whole_frame(job));
            // Several view counts can give the same print size, so the search goes on after a
            // match and the counts come out in rising order.
            if (g.print_width == width && g.print_height == height) {
                counts.push_back(nim);
            }
        } catch (const Error&) {
            // No print of this job has this many views.
        }
    }
    return counts;
}

}  // namespace trelmo
