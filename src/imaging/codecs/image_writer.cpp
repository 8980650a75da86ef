// The row bookkeeping that every format's row writer shares.
#include "imaging/codecs/image_writer.h"

#include <utility>

#include "imaging/codecs/codec_formats.h"

namespace trelmo {

ImageWriter::ImageWriter(std::string path, std::size_t width, std::size_t height,
                         PixelFormat format)
    : path_(std::move(path)), width_(width), height_(height), format_(format) {}

void ImageWriter::write_rows(const std::uint8_t* rows, std::size_t count, std::size_t stride) {
    // Written as a subtraction so that a huge `count` cannot wrap: rows_written_ never passes
    // height_. With 90 of 100 rows written, 10 more are taken and 11 refused. After finish() even
    // an empty call is refused.
    if (finished_ || count > height_ - rows_written_) {
        codec::fail_write(path_,
                          "more rows were given than the image's " + std::to_string(height_));
    }
    if (count == 0) {
        return;
    }
    append_rows(rows, count, stride);
    // Counted only once append_rows() has returned, so a batch that throws is not taken as
    // written.
    rows_written_ += count;
}

void ImageWriter::finish() {
    // A repeated call after success does nothing, so complete() is not run on a finished file.
    if (finished_) {
        return;
    }
    if (rows_written_ != height_) {
        codec::fail_write(path_, "only " + std::to_string(rows_written_) + " of its " +
                                     std::to_string(height_) + " rows were written");
    }
    complete();
    finished_ = true;
}

}  // namespace trelmo
