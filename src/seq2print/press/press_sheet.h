// The print ready for the press, as drawn: its layout (press_layout.h) and the printer's marks
// as small sprites of ink at the print's own pixel grid, painted row by row into the white
// borders that the streamed run puts around the calibrated canvas. Nothing here is ever
// resampled, and nothing of it is as large as the print: a run that draws marks keeps the
// memory of a run without them.
//
// Sizes (each rounded to whole pixels at the print's density in its direction):
// - every line 0.25 pt (0.088 mm) wide, at least 1 pixel; a line on a trim edge covers the
//   pixels on both sides of it, the odd pixel outside the trim;
// - the borders 9 mm on each side: 2 mm from the canvas to the marks, 6 mm of marks, 1 mm of
//   white beyond;
// - trim marks 6 mm long, in line with the trim's edges, in the borders (they start 2 mm
//   beyond the canvas, which holds the bleed box, its margins and its targets);
// - registration marks: a crosshair 6 mm across in a circle 5 mm across, at the middle of
//   each side of the trim, in the middle of the borders;
// - the colour bar: patches 5 x 4 mm of each ink solid, then 50 %, in the bottom border
//   between the bottom-left trim mark and the bottom registration mark, or, where they do not
//   fit there, in a row of their own below it;
// - the slug line: 6 pt text (DejaVu Sans; smaller down to 4 pt where 6 pt is too long for
//   the print's width), below everything, 1 mm of white above and below.
// The canvas's own margins are never used: the side targets run over its whole height and
// the middle target's centre marks stand at the middle of its top and bottom, so every place
// a mark must go lies outside it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "imaging/pixel_format.h"
#include "seq2print/press/press_layout.h"
#include "seq2print/prompt.h"
#include "seq2print/run/job_run.h"

namespace trelmo {

// What a press print is asked for.
struct PressOptions {
    double bleed_mm = 0.0;  // on every side of the job's frame (the trim)
    bool marks = false;     // trim and registration marks and the colour bar
    bool slug = false;      // the slug line
    bool any() const { return bleed_mm != 0.0 || marks || slug; }
};

// What the sheet is drawn for: the job (its frame is the trim), the options, and what the run
// will make (known before the run from the sequence's probe and the calibration's plan).
struct PressRequest {
    EngineJob job;
    PressOptions options;
    std::int64_t nim = 0;            // views
    PixelFormat format;              // of the print
    std::int64_t picture_cells = 0;  // the picture fitted into the bleed box
    std::int64_t picture_rows = 0;
    std::string slug_text;  // the slug line (used when options.slug)
};

// One mark's ink: `colour` over white, `ink` (box.width() x box.height(), row by row) the
// amount at each pixel from 0 (none) to 255 (full); empty `ink` is full everywhere.
struct MarkSprite {
    PixelBox box;
    Color colour{};
    std::vector<std::uint8_t> ink;
};

struct PressSheet {
    PressLayout layout;
    PixelFormat format;
    std::vector<MarkSprite> sprites;
    double realised_lpic = 0.0;  // the pitch the print realises
};

// The sheet of `r`. Shows the "Sequence too long" box through `prompt` and throws EndRequest
// as the canvas would. Throws Error for a slug line longer than the print is wide.
PressSheet press_sheet(const PressRequest& r, Prompt& prompt);

// The colour every mark is drawn in: every ink full for CMYK, black otherwise.
Color registration_colour(PixelFormat format);

// Paints the marks that cross row `y` of the whole print into `row` (layout.width pixels of
// the sheet's format, white where nothing is drawn).
void paint_press_row(const PressSheet& sheet, std::int64_t y, std::uint8_t* row);

// The borders left of, above and right of the canvas in a print of `hppi` x `vppi` with or
// without marks (a slug line adds only below it, and its height depends on its text): where
// a reader of the print finds the canvas.
struct SideBorders {
    std::int64_t left = 0;
    std::int64_t top = 0;
    std::int64_t right = 0;
};
SideBorders press_side_borders(double hppi, double vppi, bool marks);

// The borders of the sheet around the calibrated canvas, for the streamed run; `sheet` is
// kept by reference.
PrintFrame press_frame(const PressSheet& sheet);

}  // namespace trelmo
