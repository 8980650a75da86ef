// The raster type of the engine: a rectangle of pixels in one pixel format, held as
// contiguous rows in one buffer that the image owns. Sizes are size_t: a print passes 4 GiB.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "imaging/pixel_format.h"

namespace trelmo {

class Image {
  public:
    Image() = default;
    // An image whose samples are not initialised. Throws Error when the byte count
    // overflows or the memory cannot be had.
    Image(std::size_t width, std::size_t height, PixelFormat format);
    // An image filled with one colour.
    Image(std::size_t width, std::size_t height, PixelFormat format, const Color& fill);

    Image(const Image& other);
    Image& operator=(const Image& other);
    Image(Image&& other) noexcept;
    Image& operator=(Image&& other) noexcept;
    ~Image() = default;

    std::size_t width() const { return width_; }
    std::size_t height() const { return height_; }
    PixelFormat format() const { return format_; }
    bool empty() const { return width_ == 0 || height_ == 0; }
    std::size_t row_bytes() const { return width_ * format_.bytes_per_pixel(); }
    std::size_t byte_size() const { return row_bytes() * height_; }

    std::uint8_t* data() { return data_.get(); }
    const std::uint8_t* data() const { return data_.get(); }
    std::uint8_t* row(std::size_t y) { return data_.get() + y * row_bytes(); }
    const std::uint8_t* row(std::size_t y) const { return data_.get() + y * row_bytes(); }

    void fill(const Color& colour);

    // Changes the width and height while keeping the buffer's bytes where they are (the
    // buffer grows or shrinks to the new size). In-place kernels use it to rewrite rows.
    void reshape(std::size_t width, std::size_t height);

    // Byte count of an image of this size, or Error when it cannot be represented.
    static std::size_t checked_byte_size(std::size_t width, std::size_t height, PixelFormat format);

    bool operator==(const Image& other) const;

  private:
    struct FreeDeleter {
        void operator()(std::uint8_t* p) const { std::free(p); }
    };
    std::size_t width_ = 0;
    std::size_t height_ = 0;
    PixelFormat format_{};
    std::unique_ptr<std::uint8_t, FreeDeleter> data_;
};

}  // namespace trelmo
