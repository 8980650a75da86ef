// Row-by-row bicubic resize over a sliding window of row-resized rows.
#include "imaging/streaming_resize.h"

#include <cstring>

#include "base/error.h"

namespace trelmo {

StreamingResize::StreamingResize(std::size_t in_width, std::size_t in_height, PixelFormat format,
                                 std::size_t out_width, std::size_t out_height)
    : in_width_(in_width), in_height_(in_height), format_(format) {
    // The cases of resize_bicubic, in its order.
    if (out_width == in_width && out_height == in_height) {
        mode_ = Mode::copy;
        out_ = Image(out_width, out_height, format);
        return;
    }
    if (in_width == 0 || in_height == 0 || out_width == 0 || out_height == 0) {
        mode_ = Mode::blank;
        out_ = Image(out_width, out_height, format);
        if (!out_.empty()) {
            out_.fill(Color{0, 0, 0, 0});
        }
        return;
    }
    out_ = Image(out_width, out_height, format);
    if (out_width != in_width) {
        row_weights_ = bicubic_weights(in_width, out_width);
        row_pass_.emplace(row_weights_, format);
    }
    if (out_height == in_height) {
        mode_ = Mode::rows_only;
        return;
    }
    mode_ = Mode::columns;
    column_weights_ = bicubic_weights(in_height, out_height);
    // The window slides down: the first tap of an output row never lies above that of the
    // row before, so `taps` rows hold every row that a pending output row takes.
    for (std::size_t y = 1; y < out_height; ++y) {
        if (column_weights_.first[y] < column_weights_.first[y - 1]) {
            throw Error("The bicubic column taps do not move down the image.");
        }
    }
    window_.resize(column_weights_.taps * out_.row_bytes());
    taps_.resize(column_weights_.taps);
}

void StreamingResize::push_row(const std::uint8_t* row) {
    if (rows_in_ >= in_height_) {
        throw Error("More rows than the image's " + std::to_string(in_height_) +
                    " came to the resize.");
    }
    const std::size_t r = rows_in_++;
    switch (mode_) {
        case Mode::copy:
            std::memcpy(out_.row(r), row, out_.row_bytes());
            return;
        case Mode::blank:
            return;
        case Mode::rows_only:
            row_pass_->run(row, out_.row(r));
            return;
        case Mode::columns:
            break;
    }
    std::uint8_t* slot = window_.data() + (r % column_weights_.taps) * out_.row_bytes();
    if (row_pass_) {
        row_pass_->run(row, slot);
    } else {
        std::memcpy(slot, row, out_.row_bytes());
    }
    emit_ready_rows();
}

void StreamingResize::emit_ready_rows() {
    const std::size_t taps = column_weights_.taps;
    const std::size_t samples = out_.width() * static_cast<std::size_t>(format_.channels());
    const std::size_t row_bytes = out_.row_bytes();
    while (next_out_ < out_.height() && column_weights_.first[next_out_] + taps <= rows_in_) {
        const std::size_t first = column_weights_.first[next_out_];
        for (std::size_t k = 0; k < taps; ++k) {
            taps_[k] = window_.data() + ((first + k) % taps) * row_bytes;
        }
        resample_column_row(taps_.data(), out_.row(next_out_), samples,
                            &column_weights_.weights[next_out_ * taps], taps, format_);
        ++next_out_;
    }
}

Image StreamingResize::take() {
    if (!complete() || (mode_ == Mode::columns && next_out_ != out_.height())) {
        throw Error("The resize was asked for its image before all " + std::to_string(in_height_) +
                    " rows came.");
    }
    return std::move(out_);
}

}  // namespace trelmo
