// The press layout of a print: where, in the print's own pixels, the whole print, the
// calibrated canvas, the bleed box, the trim and each printer's mark lie. A print with a bleed
// is the print of the same job with a frame larger by the bleed on every side (the bleed box);
// the trim is the bleed box less the bleed on every side, as it falls on the print's pixel
// grid. With marks or a slug line the print grows after calibration by white borders that hold
// them; the canvas is then the marks-free print, unchanged, at (canvas.left, canvas.top).
//
// Every box is in pixels of the whole print (x to the right, y downwards, origin at its top
// left), right and bottom exclusive. A box in inches is its pixels divided by hppi across and
// by vppi down; the PDF writer's MediaBox, BleedBox and TrimBox come from `width` x `height`,
// `bleed` and `trim` this way.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace trelmo {

struct PixelBox {
    std::int64_t left = 0;
    std::int64_t top = 0;
    std::int64_t right = 0;   // exclusive
    std::int64_t bottom = 0;  // exclusive

    std::int64_t width() const { return right - left; }
    std::int64_t height() const { return bottom - top; }
    bool contains(const PixelBox& b) const {
        return b.left >= left && b.right <= right && b.top >= top && b.bottom <= bottom;
    }
    bool overlaps(const PixelBox& b) const {
        return b.left < right && left < b.right && b.top < bottom && top < b.bottom;
    }
    bool operator==(const PixelBox&) const = default;
};

enum class PressMarkKind {
    trim,          // one stroke of a trim mark, in line with a trim edge
    registration,  // a crosshair in a circle (its bounding box)
    colour_patch,  // one patch of the colour bar
    slug,          // the slug line's text (its ink box)
};

struct PressMark {
    PressMarkKind kind = PressMarkKind::trim;
    PixelBox box;      // the pixels the mark may ink
    PixelBox clear;    // its white knock-out: box and the white kept around it
    std::string name;  // what it is, for messages and tests: "trim top-left across", "C 50 %"
};

struct PressLayout {
    double hppi = 0.0;             // horizontal density of the print, pixels per inch
    double vppi = 0.0;             // vertical density
    std::int64_t width = 0;        // the whole print, growth included
    std::int64_t height = 0;       //
    PixelBox canvas;               // the calibrated canvas (the print as made without marks)
    PixelBox bleed;                // the bleed box: the frame of the bleed job, on the pixel grid
    PixelBox trim;                 // the trim as realised on the pixel grid
    PixelBox picture;              // the picture as laid (its columns on the pixel grid)
    double bleed_mm = 0.0;         // the bleed asked for, on every side
    double trim_width_mm = 0.0;    // the nominal trim: the job's frame width
    double trim_height_mm = 0.0;   // and height
    std::vector<PressMark> marks;  // empty without marks and slug

    // The realised trim's size in mm: its pixels at the print's densities.
    double trim_width_realised_mm() const;
    double trim_height_realised_mm() const;
    // True when the print has no growth: it is the canvas alone.
    bool ungrown() const { return canvas == PixelBox{0, 0, width, height}; }
};

}  // namespace trelmo
