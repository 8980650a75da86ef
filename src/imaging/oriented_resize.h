// The bicubic fit of an image stored turned (an Orientation tag, orientation.h), made from its
// stored rows as they arrive from the top: exactly resize_bicubic of the upright image (rows,
// then columns, of the upright view, with the same sums in the same order), while neither the
// stored nor the upright image is ever whole. It holds a window of the rows that the pending
// output still takes, and the output.
//
// A turn by 90 degrees makes the upright rows out of stored columns: the row pass of the
// upright image runs down the stored rows (over a window of them), and each of its results,
// one upright column of row-resized pixels, goes straight through the column pass into its
// output column. Mirrored and upside-down orientations run the passes over mirrored rows and
// from the bottom up.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "imaging/bicubic.h"
#include "imaging/image.h"

namespace trelmo {

class OrientedResize {
  public:
    // Allocates the output image of out_width x out_height (Error when it cannot be had) and
    // the window. Unknown orientations (0, 9 and above) are taken as stored, as
    // apply_orientation does.
    OrientedResize(std::size_t stored_width, std::size_t stored_height, PixelFormat format,
                   int orientation, std::size_t out_width, std::size_t out_height);
    OrientedResize(const OrientedResize&) = delete;
    OrientedResize& operator=(const OrientedResize&) = delete;

    // The next stored row, stored_width pixels in the format given. Rows beyond
    // stored_height are an Error.
    void push_row(const std::uint8_t* row);

    std::size_t rows_in() const { return rows_in_; }
    bool complete() const { return rows_in_ == stored_height_; }

    // The resized upright image; call once, when complete (Error before).
    Image take();

  private:
    // Rows of samples arriving one by one, resampled down their input index by `weights` as
    // soon as all the taps of an output are in. Reversed, the inputs arrive from the last.
    struct Window {
        ResampleWeights weights;
        bool reverse = false;
        std::size_t row_bytes = 0;
        std::vector<std::uint8_t> slots;  // input i lives in slot i % taps
        std::vector<const std::uint8_t*> taps;
        std::size_t rows_in = 0;
        std::size_t done = 0;  // outputs made: from the first, or from the last when reversed
    };

    void set_up_window(Window& window, ResampleWeights weights, bool reverse,
                       std::size_t row_bytes);
    std::uint8_t* next_slot(Window& window) const;
    // Counts the row just stored in next_slot() and makes every output it completes.
    template <typename Made>
    void row_stored(Window& window, Made made);
    void column_made(std::size_t x, const std::uint8_t* column);

    std::size_t stored_width_;
    std::size_t stored_height_;
    PixelFormat format_;
    bool transposes_ = false;
    bool mirror_rows_ = false;     // stored rows are mirrored before the row pass (2, 3)
    bool mirror_columns_ = false;  // made upright columns run from the bottom (7, 8)
    bool blank_ = false;
    Image out_;
    std::size_t rows_in_ = 0;
    Window window_;
    ResampleWeights row_weights_;  // the row pass of a stored row (orientations 1 to 4)
    std::optional<BicubicRowPass> row_pass_;
    ResampleWeights column_weights_;  // the column pass of a made column (5 to 8)
    std::optional<BicubicRowPass> column_pass_;
    std::vector<std::uint8_t> mirrored_;     // one mirrored row or column
    std::vector<std::uint8_t> made_column_;  // one upright column of row-resized pixels
    std::vector<std::uint8_t> column_;       // one resized output column
};

}  // namespace trelmo
