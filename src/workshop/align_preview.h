// The align step's estimate for the window (no Qt): trelmo-align's estimate of the frames, and
// reduced copies of every frame before and after alignment for the wobble, the "after" ones
// warped by the found transforms scaled to the reduced copies.
#pragma once

#include <string>
#include <vector>

#include "align_cli/align_run.h"
#include "imaging/image.h"

namespace trelmo {

struct AlignPreview {
    std::vector<std::string> lines;     // the report's lines
    std::vector<std::string> warnings;  // its warnings
    std::vector<Image> before;          // RGB 8-bit, the frames as shot
    std::vector<Image> after;           // RGB 8-bit, aligned
    std::size_t reference = 0;
    std::size_t full_width = 0;  // of the frames
    std::size_t full_height = 0;
    double key_x = 0.0;  // the key subject used, in the reference's pixels
    double key_y = 0.0;
};

// Throws what estimate_alignment throws.
AlignPreview make_align_preview(const AlignOptions& options, const CancelToken& cancel);

// The frame's reduced colour copy as RGB 8-bit for the screen.
Image screen_copy(const align::AlignFrame& frame);

}  // namespace trelmo
