// The Interlace canvas: construction with geometry and background, placement of the
// picture, the three alignment targets, and the calibration of the whole canvas.
#include "seq2print/canvas/interlace.h"

#include <cmath>
#include <cstring>
#include <string>
#include <utility>

#include "base/checked_math.h"
#include "base/error.h"
#include "base/parallel.h"
#include "base/units.h"
#include "imaging/image_ops.h"
#include "seq2print/calibration/calibrate.h"
#include "seq2print/calibration/calibrate_in_place.h"
#include "seq2print/canvas/canvas_geometry.h"
#include "seq2print/canvas/seqp.h"
#include "seq2print/canvas/strip_interlace.h"
#include "seq2print/canvas/targets.h"

namespace trelmo {

namespace {

// The canvas image of a geometry, or an Error saying which canvas cannot be made and why
// (a size beyond 64 bits or beyond the memory).
Image create_canvas(const CanvasGeometry& g) {
    if (g.canvas_ncells < 0 || g.canvas_heightp < 0) {
        throw Error(canvas_description(g) + " cannot be created: its size is negative.");
    }
    try {
        return Image(static_cast<std::size_t>(g.width_px),
                     static_cast<std::size_t>(g.canvas_heightp), g.mode);
    } catch (const Error& e) {
        throw Error(canvas_description(g) + " cannot be created: " + e.what());
    }
}

}  // namespace

std::int64_t strip_width(double printden, double lpic, std::int64_t nim) {
    return round_to_int((printden / lpic) / static_cast<double>(nim));
}

Interlace::Interlace(double lpic_in, std::int64_t nim_in, PixelFormat mode_in, double frameh,
                     double framew, double marginv_in, double printden, double printdenv,
                     std::string tpos_in, std::int64_t nsteps_in, Prompt& prompt) {
    const CanvasGeometry g = canvas_geometry(lpic_in, nim_in, mode_in, frameh, framew, marginv_in,
                                             printden, printdenv, tpos_in, nsteps_in, prompt);
    int_ncells = 0;
    nim = g.nim;
    cs = static_cast<double>(g.cs);
    cpw = g.cpw;
    print_den = printden;
    lpic = lpic_in;
    mode = mode_in;
    marginv = marginv_in;
    tpos = std::move(tpos_in);
    tpatw = g.tpatw;
    nsteps = g.nsteps;
    frame_ncells = g.frame_ncells;
    framehp = g.framehp;
    canvas_heightp = g.canvas_heightp;
    canvas_ncells = g.canvas_ncells;
    im = create_canvas(g);
    marginvp = g.marginvp;

    // Background. Every background image is one solid colour, so every canvas row gets the
    // same stripes: lay a one-row sequence on row 0 and copy that row down.
    const seqp background(mode, nim == 2 ? "edge" : "center", nim, canvas_ncells,
                          canvas_heightp > 0 ? 1 : 0);
    trelmo::interlace(im, background.im, cpw, 0, 0);
    // The canvas's first touch of its memory: in bands on the engine's pool.
    if (im.height() > 1) {
        parallel_rows(im.height() - 1, 64, [this](std::size_t first, std::size_t end) {
            for (std::size_t y = first + 1; y <= end; ++y) {
                std::memcpy(im.row(y), im.row(0), im.row_bytes());
            }
        });
    }
}

std::int64_t Interlace::whole_cs() const {
    if (cs != std::trunc(cs)) {
        throw Error("The cell size is no longer a whole number of pixels.");
    }
    return static_cast<std::int64_t>(cs);
}

CanvasGeometry Interlace::geometry() const {
    CanvasGeometry g;
    g.nim = nim;
    g.cpw = cpw;
    g.cs = whole_cs();
    g.nsteps = nsteps;
    g.tpatw = tpatw;
    g.frame_ncells = frame_ncells;
    g.framehp = framehp;
    g.marginvp = marginvp;
    g.canvas_heightp = canvas_heightp;
    g.canvas_ncells = canvas_ncells;
    g.width_px = static_cast<std::int64_t>(im.width());
    g.tpos = tpos;
    g.mode = mode;
    return g;
}

void Interlace::interlace(const std::vector<Image>& seq, Progress& progress) {
    if (seq.empty()) {
        throw Error("There is no sequence image to interlace.");
    }
    int_ncells = static_cast<std::int64_t>(seq[0].width());
    const PicturePlacement at =
        place_picture(geometry(), int_ncells, static_cast<std::int64_t>(seq[0].height()));
    trelmo::interlace(im, seq, cpw, at.hor_offset, at.ver_offset, progress);
}

void Interlace::paste_targets(std::int64_t nsteps_in, double a, double d) {
    const Image t = target(target_canvas(), nsteps_in, a, d);
    for (const std::int64_t x : target_columns(static_cast<std::int64_t>(im.width()),
                                               static_cast<std::int64_t>(t.width()), whole_cs())) {
        paste(im, t, x, 0);
    }
}

void Interlace::calibrate(double lpic_in, double print_den_in, Progress& progress) {
    const double cur_den = lpic_in * cs;
    // The canvas is the largest image of a job: it is calibrated inside its own buffer, which
    // gives exactly the image of calim_centered without a second canvas.
    check_calibration(im, cur_den, print_den_in);
    const double rfactor = calibrate_in_place(im, cur_den, print_den_in, progress);
    cs = cs * rfactor;
    lpic = (1.0 / cs) * print_den_in;
}

}  // namespace trelmo
