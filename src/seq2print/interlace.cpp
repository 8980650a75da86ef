// The Interlace canvas: construction with geometry and background, placement of the
// picture, the three alignment targets, and the calibration of the whole canvas.
#include "seq2print/interlace.h"

#include <cmath>
#include <cstring>
#include <string>
#include <utility>

#include "base/checked_math.h"
#include "base/error.h"
#include "base/parallel.h"
#include "base/units.h"
#include "imaging/image_ops.h"
#include "seq2print/calibrate.h"
#include "seq2print/calibrate_in_place.h"
#include "seq2print/seqp.h"
#include "seq2print/strip_interlace.h"
#include "seq2print/targets.h"

namespace trelmo {

namespace {

// The canvas image of `cells` cells of `cs` pixels by `rows` rows, or an Error saying which
// canvas cannot be made and why (a size beyond 64 bits or beyond the memory).
Image create_canvas(std::int64_t cells, std::int64_t cs, std::int64_t rows, PixelFormat mode) {
    const std::string what = "The print canvas of " + std::to_string(cells) + " cells of " +
                             std::to_string(cs) + " pixels by " + std::to_string(rows) + " rows";
    if (cells < 0 || rows < 0) {
        throw Error(what + " cannot be created: its size is negative.");
    }
    try {
        const std::int64_t width = checked_mul(cells, cs, "canvas width in pixels");
        return Image(static_cast<std::size_t>(width), static_cast<std::size_t>(rows), mode);
    } catch (const Error& e) {
        throw Error(what + " cannot be created: " + e.what());
    }
}

}  // namespace

std::int64_t strip_width(double printden, double lpic, std::int64_t nim) {
    return round_to_int((printden / lpic) / static_cast<double>(nim));
}

Interlace::Interlace(double lpic_in, std::int64_t nim_in, PixelFormat mode_in, double frameh,
                     double framew, double marginv_in, double printden, double printdenv,
                     std::string tpos_in, std::int64_t nsteps_in, Prompt& prompt) {
    if (nim_in < 1) {
        throw Error("A canvas needs at least one sequence image.");
    }
    if (nsteps_in < 0) {
        throw Error("An alignment target cannot have a negative number of steps.");
    }
    const std::int64_t framehp_v = mm2pix(frameh, printdenv);
    const std::int64_t cpw_v = strip_width(printden, lpic_in, nim_in);
    if (cpw_v < 1) {
        prompt.show_error("Error", kSequenceTooLongMessage);
        throw EndRequest(kSequenceTooLongMessage);
    }
    const std::int64_t frame_ncells_v = mm2pix(framew, lpic_in);
    const std::int64_t cs_v = checked_mul(cpw_v, nim_in, "cell size");

    int_ncells = 0;
    nim = nim_in;
    cs = static_cast<double>(cs_v);
    cpw = cpw_v;
    print_den = printden;
    lpic = lpic_in;
    mode = mode_in;
    marginv = marginv_in;
    tpos = std::move(tpos_in);
    tpatw = checked_mul(nsteps_in, cs_v, "alignment target width");
    nsteps = nsteps_in;
    frame_ncells = frame_ncells_v;
    framehp = framehp_v;

    const std::int64_t marginvp_v = mm2pix(marginv, printdenv);
    canvas_heightp =
        checked_add(framehp, checked_mul(2, marginvp_v, "canvas height"), "canvas height");

    if (tpos == "int") {
        canvas_ncells = frame_ncells;
    } else if (tpos == "ec") {
        canvas_ncells = checked_add(frame_ncells, nsteps, "canvas width");
    } else {
        canvas_ncells =
            checked_add(frame_ncells, checked_mul(2, nsteps, "canvas width"), "canvas width");
    }

    im = create_canvas(canvas_ncells, cs_v, canvas_heightp, mode);
    marginvp = marginvp_v;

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

void Interlace::interlace(const std::vector<Image>& seq) {
    if (seq.empty()) {
        throw Error("There is no sequence image to interlace.");
    }
    const std::int64_t cs_w = whole_cs();
    int_ncells = static_cast<std::int64_t>(seq[0].width());
    const std::int64_t frame_offset =
        floor_div(checked_mul(frame_ncells - int_ncells, cs_w, "picture offset"), 2);
    std::int64_t margin_offset = 0;
    if (tpos == "ext") {
        margin_offset = tpatw;
    } else if (tpos == "ec") {
        margin_offset = floor_div(tpatw, 2);
    }
    const std::int64_t inter_offset = checked_add(margin_offset, frame_offset, "picture offset");
    const std::int64_t ver_frame_offset = round_to_int(
        static_cast<double>(framehp - static_cast<std::int64_t>(seq[0].height())) / 2.0);
    const std::int64_t ver_offset = checked_add(marginvp, ver_frame_offset, "picture offset");
    trelmo::interlace(im, seq, cpw, inter_offset, ver_offset);
}

void Interlace::paste_targets(std::int64_t nsteps_in, double a, double d) {
    const Image t = target(target_canvas(), nsteps_in, a, d);
    const auto tw = static_cast<std::int64_t>(t.width());
    const auto w = static_cast<std::int64_t>(im.width());
    const std::int64_t cs_w = whole_cs();
    paste(im, t, 0, 0);
    paste(im, t, w - tw, 0);
    const std::int64_t x =
        checked_mul(trunc_to_int((static_cast<double>(w - tw) / 2.0) / cs), cs_w, "target offset");
    paste(im, t, x, 0);
}

void Interlace::calibrate(double lpic_in, double print_den_in) {
    const double cur_den = lpic_in * cs;
    // The canvas is the largest image of a job: it is calibrated inside its own buffer, which
    // gives exactly the image of calim_centered without a second canvas.
    check_calibration(im, cur_den, print_den_in);
    const double rfactor = calibrate_in_place(im, cur_den, print_den_in);
    cs = cs * rfactor;
    lpic = (1.0 / cs) * print_den_in;
}

}  // namespace trelmo
