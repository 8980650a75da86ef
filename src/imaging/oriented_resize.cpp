// The fit of turned images from their stored rows, over a sliding window of rows.
#include "imaging/oriented_resize.h"

#include <cstring>
#include <utility>

#include "base/error.h"
#include "imaging/orientation.h"

namespace trelmo {

namespace {

// Weights that take each input sample alone, with weight 1: the kernels then give back the
// samples exactly, as resize_bicubic does for a dimension it leaves as it is.
ResampleWeights identity_weights(std::size_t n) {
    ResampleWeights w;
    w.in_size = n;
    w.out_size = n;
    w.taps = 1;
    w.first.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        // Output i starts at input i and takes one tap, so its weighted sum is that sample times
        // 1.
        w.first[i] = i;
    }
    w.weights.assign(n, 1.0f);
    return w;
}

// Decides for one dimension at a time, so an image can keep its height exactly while its width is
// resampled.
ResampleWeights weights_for(std::size_t in_size, std::size_t out_size) {
    return in_size == out_size ? identity_weights(in_size) : bicubic_weights(in_size, out_size);
}

// The buffers must not overlap: the first write lands on the last pixel, which is read only at the
// end.
void mirror_pixels(const std::uint8_t* src, std::uint8_t* dst, std::size_t count, std::size_t bpp) {
    for (std::size_t x = 0; x < count; ++x) {
        std::memcpy(dst + (count - 1 - x) * bpp, src + x * bpp, bpp);
    }
}

}  // namespace

OrientedResize::OrientedResize(std::size_t stored_width, std::size_t stored_height,
                               PixelFormat format, int orientation, std::size_t out_width,
                               std::size_t out_height)
    : stored_width_(stored_width), stored_height_(stored_height), format_(format) {
    // Values outside 1 to 8 count as stored upright, as in apply_orientation.
    const int o = orientation >= 1 && orientation <= 8 ? orientation : 1;
    transposes_ = orientation_transposes(o);
    const std::size_t upright_width = transposes_ ? stored_height : stored_width;
    const std::size_t upright_height = transposes_ ? stored_width : stored_height;
    out_ = Image(out_width, out_height, format);
    const bool same = out_width == upright_width && out_height == upright_height;
    if (upright_width == 0 || upright_height == 0 || out_width == 0 || out_height == 0) {
        // As resize_bicubic: nothing to resample, a blank output unless the sizes agree.
        blank_ = true;
        if (!same && !out_.empty()) {
            out_.fill(Color{0, 0, 0, 0});
        }
        return;
    }
    const std::size_t bpp = format.bytes_per_pixel();
    if (!transposes_) {
        // Orientation 3 needs both reversals: pixels within each row here, and the order of the
        // rows through the window's reverse flag below.
        mirror_rows_ = o == 2 || o == 3;
        row_weights_ = weights_for(stored_width, out_width);
        if (stored_width != out_width) {
            row_pass_.emplace(row_weights_, format);
        }
        // Stored rows are upright rows here, so the window runs over the height and holds rows
        // already brought to the output width.
        set_up_window(window_, weights_for(stored_height, out_height), o == 3 || o == 4,
                      out_width * bpp);
    } else {
        mirror_columns_ = o == 7 || o == 8;
        // A stored row is an upright column here, so the window resamples stored_height to
        // out_width. The upright width is thus done first and the height second, the order
        // resize_bicubic uses.
        set_up_window(window_, weights_for(stored_height, out_width), o == 6 || o == 7,
                      stored_width * bpp);
        column_weights_ = weights_for(stored_width, out_height);
        if (stored_width != out_height) {
            column_pass_.emplace(column_weights_, format);
        }
        // Holds a column between the two passes, with one pixel per stored column; column_ below
        // takes it at the output height.
        made_column_.resize(stored_width * bpp);
        column_.resize(out_height * bpp);
    }
    if (mirror_rows_ || mirror_columns_) {
        mirrored_.resize(stored_width * bpp);
    }
}

void OrientedResize::set_up_window(Window& window, ResampleWeights weights, bool reverse,
                                   std::size_t row_bytes) {
    // The window slides: the first tap of an output never lies before that of the output
    // before it, so `taps` rows hold every row a pending output takes, in either direction.
    for (std::size_t x = 1; x < weights.out_size; ++x) {
        // A first tap that moved back would ask for a row whose slot has been reused.
        if (weights.first[x] < weights.first[x - 1]) {
            throw Error("The bicubic taps do not move along the image.");
        }
    }
    // The parameter is empty after this move, so the sizes below are read from window.weights.
    window.weights = std::move(weights);
    window.reverse = reverse;
    window.row_bytes = row_bytes;
    window.slots.resize(window.weights.taps * row_bytes);
    window.taps.resize(window.weights.taps);
}

// Where the next row goes; it must be filled before row_stored counts it. Slots follow the upright
// index modulo taps: with 10 rows, 4 taps and reverse, the first row to arrive is upright row 9
// and goes to slot 1.
std::uint8_t* OrientedResize::next_slot(Window& window) const {
    const std::size_t n = window.weights.in_size;
    const std::size_t i = window.reverse ? n - 1 - window.rows_in : window.rows_in;
    return window.slots.data() + (i % window.weights.taps) * window.row_bytes;
}

// Counts the row just put in its slot, then hands `made` each output whose taps are now all
// present. One row may complete several outputs when enlarging, or none when reducing.
template <typename Made>
void OrientedResize::row_stored(Window& window, Made made) {
    ++window.rows_in;
    const ResampleWeights& w = window.weights;
    const std::size_t taps = w.taps;
    const std::size_t samples = window.row_bytes / static_cast<std::size_t>(format_.bits / 8);
    while (window.done < w.out_size) {
        // Reversed input arrives from the last upright row, so outputs are made from the last to
        // the first.
        const std::size_t x = window.reverse ? w.out_size - 1 - window.done : window.done;
        const std::size_t first = w.first[x];
        // Reversed, the inputs that have come are the last rows_in ones.
        const bool ready =
            window.reverse ? first + window.rows_in >= w.in_size : first + taps <= window.rows_in;
        // With 4 taps, an output whose first tap is 2 waits for 6 rows; reversed with 10 inputs,
        // first tap 6 waits for 4. First taps are ordered, so later outputs can't be ready before
        // this one.
        if (!ready) {
            return;
        }
        for (std::size_t k = 0; k < taps; ++k) {
            // The ring wraps, but the pointers follow the order of the weights: first 6 with 4
            // taps reads slots 2, 3, 0, 1.
            window.taps[k] = window.slots.data() + ((first + k) % taps) * window.row_bytes;
        }
        made(x, [&](std::uint8_t* dst) {
            resample_column_row(window.taps.data(), dst, samples, &w.weights[x * taps], taps,
                                format_);
        });
        ++window.done;
    }
}

void OrientedResize::push_row(const std::uint8_t* row) {
    // Also protects next_slot, whose reversed index would wrap below zero after the last row.
    if (rows_in_ >= stored_height_) {
        throw Error("More rows than the image's " + std::to_string(stored_height_) +
                    " came to the resize.");
    }
    ++rows_in_;
    if (blank_) {
        return;
    }
    const std::size_t bpp = format_.bytes_per_pixel();
    // Taken before row_stored advances the count that selects the slot.
    std::uint8_t* slot = next_slot(window_);
    if (!transposes_) {
        const std::uint8_t* src = row;
        // Mirrored before the row pass, because the weights are laid out for upright positions.
        if (mirror_rows_) {
            mirror_pixels(row, mirrored_.data(), stored_width_, bpp);
            src = mirrored_.data();
        }
        if (row_pass_) {
            row_pass_->run(src, slot);
        } else {
            std::memcpy(slot, src, window_.row_bytes);
        }
        // Finished rows go straight into the output, from the bottom up when the window is
        // reversed.
        row_stored(window_, [&](std::size_t y, auto resample) { resample(out_.row(y)); });
        return;
    }
    std::memcpy(slot, row, window_.row_bytes);
    row_stored(window_, [&](std::size_t x, auto resample) {
        // One upright column of row-resized pixels, in stored-column order.
        resample(made_column_.data());
        column_made(x, made_column_.data());
    });
}

// Finishes one upright column: mirror it if needed, resample it to the output height, then spread
// it down column x of the output, one pixel per row.
void OrientedResize::column_made(std::size_t x, const std::uint8_t* column) {
    const std::size_t bpp = format_.bytes_per_pixel();
    const std::uint8_t* src = column;
    if (mirror_columns_) {
        mirror_pixels(column, mirrored_.data(), stored_width_, bpp);
        src = mirrored_.data();
    }
    if (column_pass_) {
        column_pass_->run(src, column_.data());
        src = column_.data();
    }
    for (std::size_t y = 0; y < out_.height(); ++y) {
        std::memcpy(out_.row(y) + x * bpp, src + y * bpp, bpp);
    }
}

Image OrientedResize::take() {
    if (!complete()) {
        throw Error("The resize was asked for its image before all " +
                    std::to_string(stored_height_) + " rows came.");
    }
    // Moves the image out, so it can be taken only once.
    return std::move(out_);
}

}  // namespace trelmo
