// Centred calibration: horizontal resampling of an image about its vertical centre line by
// the ratio of two densities (or of two cell sizes). Used for the print canvas and for the
// alignment target patterns.
#pragma once

#include "imaging/image.h"

namespace trelmo {

struct Calibrated {
    Image image;         // the resampled image: same pixel format, same height
    double rfactor = 0;  // the scale factor actually applied
};

// One-sided calibration of a half whose edge at the centre line is its column 0. With
// ratio = printden / interden and n the half's width: p1 = 2 n, p2 = round(p1 * ratio), the
// half is set on a white image p1 columns wide, resized (bicubic, horizontally only) to p2
// columns, and its first round(n * ratio) columns are kept; rfactor = p2 / p1. Rounding is
// half to even. An empty half gives an empty result with rfactor equal to the ratio.
Calibrated calim(const Image& inter, double interden, double printden);

// Centred calibration of `inter`: the columns left of centre = width / 2 (rounded down) are
// mirrored, calibrated with calim and mirrored back; the columns from centre on are
// calibrated with calim; the two results are joined. Returns the joined image and the right
// half's factor. `inter` is left unchanged. Throws Error for an image narrower than 2
// columns or densities that are not positive and finite.
Calibrated calim_centered(const Image& inter, double interden, double printden);

// The checks of calim_centered alone: throws its Error for an image narrower than 2 columns
// or densities that are not positive and finite.
void check_calibration(const Image& inter, double interden, double printden);
void check_calibration(std::size_t width, double interden, double printden);

}  // namespace trelmo
