// The bicubic resize of an image that arrives row by row, from the top: the same pixels as
// resize_bicubic of the whole image (rows first, then columns; see bicubic.h), while holding
// only the row-resized rows that the column pass still needs. Each input row goes through the
// row pass as it comes; an output row is made as soon as the last input row it takes has.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "imaging/bicubic.h"
#include "imaging/image.h"

namespace trelmo {

class StreamingResize {
  public:
    // Allocates the output image (Error when it cannot be had) and the pass's few rows.
    StreamingResize(std::size_t in_width, std::size_t in_height, PixelFormat format,
                    std::size_t out_width, std::size_t out_height);
    // The same into `out`, an image of the output's size in `format` that the caller keeps
    // (and may read rows of as they are made, see rows_made()); take() is not used then.
    StreamingResize(std::size_t in_width, std::size_t in_height, PixelFormat format, Image& out);
    StreamingResize(const StreamingResize&) = delete;
    StreamingResize& operator=(const StreamingResize&) = delete;

    // The next input row, in_width pixels in the format given. Rows beyond in_height are
    // an Error.
    void push_row(const std::uint8_t* row);

    // True when all in_height rows have come.
    bool complete() const { return rows_in_ == in_height_; }

    // The output rows made so far, from the top: rows [0, rows_made()) are final.
    std::size_t rows_made() const;
    // Throws Error unless every input row came and every output row is made.
    void check_complete() const;

    // The resized image; call once, when complete.
    Image take();

  private:
    enum class Mode { copy, blank, rows_only, columns };

    void set_up(std::size_t out_width, std::size_t out_height);
    void emit_ready_rows();

    std::size_t in_width_;
    std::size_t in_height_;
    PixelFormat format_;
    Mode mode_ = Mode::columns;
    Image own_;
    Image* out_ = &own_;
    ResampleWeights row_weights_;
    std::optional<BicubicRowPass> row_pass_;  // uses row_weights_
    ResampleWeights column_weights_;
    // The last column_weights_.taps row-resized rows: input row r lives in slot r % taps.
    std::vector<std::uint8_t> window_;
    std::vector<const std::uint8_t*> taps_;
    std::size_t rows_in_ = 0;
    std::size_t next_out_ = 0;
};

}  // namespace trelmo
