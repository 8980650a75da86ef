// An image file written row by row: the header goes out when the writer opens, rows follow in
// order from top to bottom, and finish() completes the file and puts it in place. Nothing of
// a whole image needs to exist at once, so a print larger than the memory can be written.
// Until finish() succeeds the target keeps its earlier content; a writer dropped unfinished
// leaves nothing behind.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "imaging/pixel_format.h"

namespace trelmo {

class ImageWriter {
  public:
    ImageWriter(std::string path, std::size_t width, std::size_t height, PixelFormat format);
    virtual ~ImageWriter() = default;
    ImageWriter(const ImageWriter&) = delete;
    ImageWriter& operator=(const ImageWriter&) = delete;

    std::size_t width() const { return width_; }
    std::size_t height() const { return height_; }
    PixelFormat format() const { return format_; }
    std::size_t row_bytes() const { return width_ * format_.bytes_per_pixel(); }
    std::size_t rows_written() const { return rows_written_; }

    // Appends `count` rows of row_bytes() bytes each, `stride` bytes apart. Throws Error when
    // the rows would pass the image's height, or when writing fails.
    void write_rows(const std::uint8_t* rows, std::size_t count, std::size_t stride);

    // Completes the file once every row is written: flushed to disk and renamed over the
    // target. Throws Error when rows are missing or the file cannot be completed.
    void finish();

  protected:
    const std::string& path() const { return path_; }

  private:
    virtual void append_rows(const std::uint8_t* rows, std::size_t count, std::size_t stride) = 0;
    virtual void complete() = 0;

    std::string path_;
    std::size_t width_;
    std::size_t height_;
    PixelFormat format_;
    std::size_t rows_written_ = 0;
    bool finished_ = false;
};

}  // namespace trelmo
