// Aligning the frames of a camera sequence (a rail or slider shoot, a row of cameras, a
// twin-lens camera's pair) so that they print: per frame the vertical offset, the rotation and
// the scale change against a reference frame are removed, the frame is shifted horizontally so
// that the key subject lies at the same place in every frame (zero parallax), and its exposure
// is matched to the reference's by a gain per channel in linear light. The estimate works on
// luma copies (features matched on a reduced copy, refined at full size); the warp is done
// once, on the full-depth original, with the engine's Keys cubic in two dimensions.
//
// Coordinates are pixel centres: pixel (x, y) of an image sits at (x, y).
#pragma once

#include <array>
#include <cstddef>
#include <limits>
#include <string>
#include <vector>

#include "base/cancel_token.h"
#include "imaging/image.h"

namespace trelmo::align {

inline constexpr std::size_t kDefaultReference = std::numeric_limits<std::size_t>::max();

struct AlignSettings {
    // The frame (0-based) the others are aligned to; kDefaultReference: the middle one,
    // frame ceil(N / 2) counted from 1 (so the left picture of a pair).
    std::size_t reference = kDefaultReference;
    // The key subject, a point of the reference frame; without it the median disparity of
    // the features in the central fifth of the picture.
    bool has_key = false;
    double key_x = 0.0;
    double key_y = 0.0;
    bool exposure = true;  // match each frame's exposure to the reference's
    bool crop = true;      // crop to what every frame covers; else keep the reference's size
};

// A frame as the estimate sees it, made by prepare_frame from the decoded image; the
// original is read again for the warp, so a long sequence need not stay in memory.
struct AlignFrame {
    std::string name;  // the file, for messages and the report
    std::size_t width = 0;
    std::size_t height = 0;
    PixelFormat format;
    Image luma;  // L 8-bit, full size
    // A copy of the colour channels (alpha left out) in linear light, reduced so that its
    // longer side is at most kColourSide, samples interleaved.
    std::vector<float> colour;
    std::size_t colour_width = 0;
    std::size_t colour_height = 0;
    std::size_t colour_channels = 0;
};

inline constexpr std::size_t kColourSide = 512;

AlignFrame prepare_frame(const Image& image, const std::string& name);

// What was found for one frame. The reference frame's transform is the identity shifted by
// nothing; its disparities are those of the step from the frame before it.
struct FrameTransform {
    // From a pixel of the output (the reference frame's grid, before the crop) to the point
    // of this frame it takes: x_src = m[0] x + m[1] y + m[2], y_src = m[3] x + m[4] y + m[5].
    std::array<double, 6> to_frame{1, 0, 0, 0, 1, 0};
    double vertical_offset = 0.0;  // pixels removed, at the picture's centre
    double rotation = 0.0;         // degrees removed (anticlockwise positive)
    double scale = 1.0;            // the frame's scale against the reference's
    // The frame's horizontal shift at the key subject that puts it in place (the key's x less
    // the frame's x shown there; positive: the frame moves right).
    double key_shift = 0.0;
    std::array<double, 4> gains{1, 1, 1, 1};  // per channel, linear light; 1 without matching
    std::size_t matches = 0;                  // features that the estimate used
    double residual = 0.0;  // RMS vertical error of those features after alignment, px
    double keystone = 0.0;  // vertical error at the corners that a similarity cannot remove, px
    // Horizontal disparity of the features matched between this frame and the one before it
    // after alignment (this frame's x minus the earlier frame's), px: the most negative and
    // the most positive (their 0.5 % and 99.5 % points). 0 for the first frame.
    double nearest = 0.0;
    double farthest = 0.0;
    // Over the step's matches whose patch is unique along the row (step_matches); those
    // whose patch repeats there (a brick wall: a twin one period along fits as well) are
    // left out, counted in step_repeats. With no unique match both are 0.
    std::size_t step_matches = 0;
    std::size_t step_repeats = 0;
    bool through_neighbour = false;  // matched through a neighbour, not the reference itself
};

struct Rect {
    std::size_t x = 0;
    std::size_t y = 0;
    std::size_t width = 0;
    std::size_t height = 0;
};

struct AlignReport {
    std::vector<FrameTransform> frames;
    std::size_t reference = 0;
    double key_x = 0.0;  // the key subject in the reference frame
    double key_y = 0.0;
    bool key_from_features = false;  // chosen as the median disparity of central features
    std::size_t key_features = 0;    // how many features that median was taken over
    Rect output;                     // the part of the reference's grid the output holds
    std::size_t border = 0;          // with crop off: the widest border filled by repetition, px
    bool gains_applied = false;      // false with exposure off or for CMYK frames
    bool reversed = false;           // the frames' disparities run right to left
    std::vector<std::string> warnings;
};

// Aligns `frames` (at least two, one size) to the reference. Throws Error naming the frame
// that cannot be matched, a key point outside the reference frame, frames of different
// sizes. Cancelled when `cancel` is asked.
AlignReport align_frames(const std::vector<AlignFrame>& frames, const AlignSettings& settings,
                         const CancelToken& cancel = never_cancelled());

// Frame `index` of the report warped from its full-depth original `image` (the same pixel
// format comes out: 16-bit stays 16-bit, CMYK stays CMYK), its gains applied; the size of
// report.output.
Image apply_alignment(const Image& image, const AlignReport& report, std::size_t index);

}  // namespace trelmo::align
