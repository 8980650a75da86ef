// Row-by-row bicubic resize over a sliding window of row-resized rows.
#include "imaging/streaming_resize.h"

#include <cstring>

#include "base/error.h"

namespace trelmo {

// Resizes an image pushed one row at a time, in one of four ways chosen once by set_up(): rows are
// copied, ignored, resized across only, or also resampled down the columns. Both constructors end
// in set_up(), which needs out_ to point at an allocated image by then. In columns mode push_row()
// puts each row into a ring and emit_ready_rows() makes output from it, so rows_in_ and next_out_
// advance separately.
StreamingResize::StreamingResize(std::size_t in_width, std::size_t in_height, PixelFormat format,
                                 std::size_t out_width, std::size_t out_height)
    : in_width_(in_width), in_height_(in_height), format_(format) {
    own_ = Image(out_width, out_height, format);
    set_up(out_width, out_height);
}

StreamingResize::StreamingResize(std::size_t in_width, std::size_t in_height, PixelFormat format,
                                 Image& out)
    : in_width_(in_width), in_height_(in_height), format_(format), out_(&out) {
    // Rows are made in format_ but measured by out_->row_bytes(), so the two formats must agree
    // before anything is written.
    if (out.format() != format) {
        throw Error("The resize's output image is " + std::string(out.format().name()) +
                    ", its input " + std::string(format.name()) + ".");
    }
    set_up(out.width(), out.height());
}

void StreamingResize::set_up(std::size_t out_width, std::size_t out_height) {
    // The cases of resize_bicubic, in its order.
    if (out_width == in_width_ && out_height == in_height_) {
        mode_ = Mode::copy;
        return;
    }
    if (in_width_ == 0 || in_height_ == 0 || out_width == 0 || out_height == 0) {
        // Pixels that no input can supply become zero in every channel, once, here; push_row()
        // then only counts rows so that complete() still works.
        mode_ = Mode::blank;
        if (!out_->empty()) {
            out_->fill(Color{0, 0, 0, 0});
        }
        return;
    }
    // With an unchanged width row_pass_ stays empty, and push_row() copies rows into the ring
    // instead.
    if (out_width != in_width_) {
        row_weights_ = bicubic_weights(in_width_, out_width);
        row_pass_.emplace(row_weights_, format_);
    }
    if (out_height == in_height_) {
        mode_ = Mode::rows_only;
        return;
    }
    mode_ = Mode::columns;
    column_weights_ = bicubic_weights(in_height_, out_height);
    // The window slides down: the first tap of an output row never lies above that of the
    // row before, so `taps` rows hold every row that a pending output row takes.
    for (std::size_t y = 1; y < out_height; ++y) {
        if (column_weights_.first[y] < column_weights_.first[y - 1]) {
            throw Error("The bicubic column taps do not move down the image.");
        }
    }
    window_.resize(column_weights_.taps * out_->row_bytes());
    taps_.resize(column_weights_.taps);
}

std::size_t StreamingResize::rows_made() const {
    switch (mode_) {
        case Mode::copy:
        case Mode::rows_only:
            return rows_in_;
        case Mode::blank:
            return out_->height();
        case Mode::columns:
            break;
    }
    return next_out_;
}

void StreamingResize::push_row(const std::uint8_t* row) {
    if (rows_in_ >= in_height_) {
        throw Error("More rows than the image's " + std::to_string(in_height_) +
                    " came to the resize.");
    }
    const std::size_t r = rows_in_++;
    switch (mode_) {
        case Mode::copy:
            std::memcpy(out_->row(r), row, out_->row_bytes());
            return;
        case Mode::blank:
            return;
        case Mode::rows_only:
            row_pass_->run(row, out_->row(r));
            return;
        case Mode::columns:
            break;
    }
    // Row r replaces row r - taps: with 4 taps, row 5 takes slot 1 from row 1. Outputs still
    // pending after the last push start at row r - taps + 1 or later, so none needs the replaced
    // row.
    std::uint8_t* slot = window_.data() + (r % column_weights_.taps) * out_->row_bytes();
    if (row_pass_) {
        row_pass_->run(row, slot);
    } else {
        std::memcpy(slot, row, out_->row_bytes());
    }
    emit_ready_rows();
}

void StreamingResize::emit_ready_rows() {
    const std::size_t taps = column_weights_.taps;
    const std::size_t samples = out_->width() * static_cast<std::size_t>(format_.channels());
    const std::size_t row_bytes = out_->row_bytes();
    // With 4 taps and a first tap of 2, the output takes rows 2 to 5 and is ready once rows_in_ is
    // 6. One input row can complete several outputs when enlarging, hence the loop.
    while (next_out_ < out_->height() && column_weights_.first[next_out_] + taps <= rows_in_) {
        const std::size_t first = column_weights_.first[next_out_];
        for (std::size_t k = 0; k < taps; ++k) {
            // Puts the taps back in image order across the ring's wrap: a first tap of 2 with 4
            // taps reads slots 2, 3, 0, 1.
            taps_[k] = window_.data() + ((first + k) % taps) * row_bytes;
        }
        resample_column_row(taps_.data(), out_->row(next_out_), samples,
                            &column_weights_.weights[next_out_ * taps], taps, format_);
        ++next_out_;
    }
}

void StreamingResize::check_complete() const {
    if (!complete() || (mode_ == Mode::columns && next_out_ != out_->height())) {
        throw Error("The resize was asked for its image before all " + std::to_string(in_height_) +
                    " rows came.");
    }
}

Image StreamingResize::take() {
    check_complete();
    return std::move(*out_);
}

}  // namespace trelmo
