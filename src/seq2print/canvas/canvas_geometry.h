// The geometry of a print canvas without its pixels: strip and cell sizes, frame, margins and
// target bands, where the picture goes and where the three alignment targets go. The whole
// canvas (Interlace) and the canvas computed in bands (PrintBands) share it, so both lay
// every pixel at the same place.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "imaging/pixel_format.h"
#include "seq2print/prompt.h"

namespace trelmo {

struct CanvasGeometry {
    std::int64_t nim = 0;             // images in the sequence
    std::int64_t cpw = 0;             // strip width in pixels
    std::int64_t cs = 0;              // cell size in pixels, cpw * nim
    std::int64_t nsteps = 0;          // cells of an alignment target
    std::int64_t tpatw = 0;           // width reserved for one target, nsteps * cs
    std::int64_t frame_ncells = 0;    // frame width in cells
    std::int64_t framehp = 0;         // frame height in rows
    std::int64_t marginvp = 0;        // vertical margin in rows
    std::int64_t canvas_heightp = 0;  // framehp + 2 * marginvp
    std::int64_t canvas_ncells = 0;   // canvas width in cells, by the position code
    std::int64_t width_px = 0;        // canvas_ncells * cs
    std::string tpos;                 // alignment pattern position code
    PixelFormat mode;                 // pixel format of the canvas
};

// The geometry of the canvas of a job. When the strip width comes out below 1 it shows the
// error "Sequence too long for the specified printing pixel density." through `prompt` and
// throws EndRequest. Sizes that overflow are an Error.
CanvasGeometry canvas_geometry(double lpic, std::int64_t nim, PixelFormat mode, double frameh,
                               double framew, double marginv, double printden, double printdenv,
                               const std::string& tpos, std::int64_t nsteps, Prompt& prompt);

// "The print canvas of <cells> cells of <cs> pixels by <rows> rows", for messages.
std::string canvas_description(const CanvasGeometry& g);

// Where the strip function lays a picture of `int_ncells` cells by `rows` rows: centred in the
// frame area (to the pixel horizontally, rounded half to even vertically), after the left
// target band of the position code.
struct PicturePlacement {
    std::int64_t hor_offset = 0;
    std::int64_t ver_offset = 0;
};
PicturePlacement place_picture(const CanvasGeometry& g, std::int64_t int_ncells, std::int64_t rows);

// The columns of the three copies of a target `tw` pixels wide on a canvas `width` pixels
// wide with cells of `cs` pixels, in pasting order: left edge, right edge, and the centred
// position moved onto the cell grid (truncated toward zero).
std::array<std::int64_t, 3> target_columns(std::int64_t width, std::int64_t tw, std::int64_t cs);

}  // namespace trelmo
