// The printer's marks of a press sheet: their sizes at the print's densities, the borders that
// hold them, the marks themselves as sprites of ink, and the painting of one row of a sprite.
// The sizes and places are those listed in press_sheet.h.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "imaging/image.h"
#include "seq2print/press/press_sheet.h"

namespace trelmo {

// The marks' sizes in whole pixels: _h across (at hppi), _v down (at vppi); never below 1.
struct MarkSizes {
    MarkSizes(double hppi, double vppi);
    double hppi, vppi;
    std::int64_t line_h, line_v;    // 0.25 pt
    std::int64_t gap_h, gap_v;      // 2 mm, from the canvas to the marks
    std::int64_t mark_h, mark_v;    // 6 mm, the marks' length
    std::int64_t outer_h, outer_v;  // 1 mm of white beyond the marks
    std::int64_t clear_h, clear_v;  // 0.5 mm: the knock-out kept around a mark
    std::int64_t patch_w, patch_h;  // 5 x 4 mm
    std::int64_t bar_offset_h;      // 3 mm from the trim's left edge to the colour bar
};

inline constexpr std::int64_t kBarSlots = 8;

// The borders around the canvas, and where the colour bar and the slug line go in the bottom
// border (rows from the canvas's bottom edge).
struct Borders {
    std::int64_t left = 0, top = 0, right = 0, bottom = 0;
    bool bar_in_band = true;
    std::int64_t bar_top = 0;
    std::int64_t slug_top = 0;
};

// The borders for marks (when `marks`) and a slug line `slug_rows` high (none when negative)
// around `canvas` with its `trim` (both before the growth). The colour bar is given room for
// kBarSlots patches whatever the print's colours, so the borders do not depend on them.
Borders borders_for(const MarkSizes& s, bool marks, const PixelBox& trim, std::int64_t slug_rows);

// The colour bar's patches for a print of `format`: name and colour, solids then 50 % tints.
std::vector<std::pair<std::string, Color>> colour_patches(PixelFormat format);

// Adds the trim marks, the registration marks and the colour bar to `layout.marks` and their
// sprites to `sprites`; the layout's boxes are those of the whole print.
void draw_marks(const MarkSizes& s, const Borders& b, PixelFormat format, PressLayout& layout,
                std::vector<MarkSprite>& sprites);

// Adds the slug line `text` (text_render's ink: 0 full, 255 none) in `colour`.
void draw_slug(const MarkSizes& s, const Borders& b, const Image& text, const Color& colour,
               PressLayout& layout, std::vector<MarkSprite>& sprites);

// Paints row `y` (of the whole print) of `sprite` over the white row `row` of `format`.
void paint_sprite_row(const MarkSprite& sprite, std::int64_t y, PixelFormat format,
                      std::uint8_t* row);

}  // namespace trelmo
