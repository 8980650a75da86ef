// Image storage: allocation with overflow and out-of-memory checks, filling, reshaping.
#include "imaging/image.h"

#include <cstring>
#include <limits>
#include <string>

#include "base/error.h"

namespace trelmo {

namespace {

// Holds an image's pixels in one malloc block of width times bytes per pixel times height, or in
// no block when that product is zero. New sizes go through checked_byte_size before memory is
// requested, and a failed request becomes an Error naming the size. The block has to come from
// malloc because reshape resizes it with realloc. Copy assignment is built from the copy
// constructor and move assignment, and a moved-from image is left at 0 x 0.
std::string size_text(std::size_t width, std::size_t height) {
    return std::to_string(width) + " x " + std::to_string(height);
}

std::uint8_t* allocate(std::size_t bytes, std::size_t width, std::size_t height) {
    // malloc(0) may return null, which would look like a lack of memory, so an empty image gets
    // its null pointer here.
    if (bytes == 0) {
        return nullptr;
    }
    void* p = std::malloc(bytes);
    if (p == nullptr) {
        throw Error("Not enough memory for an image of " + size_text(width, height) + " pixels (" +
                    std::to_string(bytes) + " bytes).");
    }
    return static_cast<std::uint8_t*>(p);
}

template <typename T>
void fill_row(T* row, std::size_t width, int channels, const Color& colour) {
    if (channels == 1) {
        std::fill(row, row + width, static_cast<T>(colour[0]));
        return;
    }
    for (std::size_t x = 0; x < width; ++x) {
        for (int c = 0; c < channels; ++c) {
            // Samples are interleaved: with 3 channels, sample 1 of pixel 2 is at 2 * 3 + 1 = 7.
            row[x * static_cast<std::size_t>(channels) + static_cast<std::size_t>(c)] =
                static_cast<T>(colour[static_cast<std::size_t>(c)]);
        }
    }
}

}  // namespace

std::size_t Image::checked_byte_size(std::size_t width, std::size_t height, PixelFormat format) {
    const std::size_t bpp = format.bytes_per_pixel();
    const std::size_t max = std::numeric_limits<std::size_t>::max();
    // Keep every byte offset representable as a signed 64-bit number as well.
    const std::size_t limit = static_cast<std::size_t>(std::numeric_limits<std::int64_t>::max());
    // Dividing tests the product without computing it, so the test cannot overflow itself. If the
    // maximum were 100, a width of 30 would allow 100 / 30 = 3 bytes per pixel, and 4 would be
    // refused. A zero width skips the division.
    if (width != 0 && bpp > max / width) {
        throw Error("An image of " + size_text(width, height) + " pixels is too large.");
    }
    const std::size_t row = width * bpp;
    // A row longer than the limit makes the quotient 0, so any height above zero is refused.
    if (row != 0 && height > limit / row) {
        throw Error("An image of " + size_text(width, height) + " pixels is too large.");
    }
    return row * height;
}

// The pixels are left uninitialised; use the constructor with a fill colour, or write them all
// before reading.
Image::Image(std::size_t width, std::size_t height, PixelFormat format)
    : width_(width), height_(height), format_(format) {
    const std::size_t bytes = checked_byte_size(width, height, format);
    data_.reset(allocate(bytes, width, height));
}

Image::Image(std::size_t width, std::size_t height, PixelFormat format, const Color& fill_colour)
    : Image(width, height, format) {
    fill(fill_colour);
}

Image::Image(const Image& other)
    : width_(other.width_), height_(other.height_), format_(other.format_) {
    const std::size_t bytes = other.byte_size();
    data_.reset(allocate(bytes, width_, height_));
    if (bytes != 0) {
        std::memcpy(data_.get(), other.data_.get(), bytes);
    }
}

Image& Image::operator=(const Image& other) {
    if (this != &other) {
        // The copy is made first, so if its allocation throws, this image keeps its old pixels and
        // size.
        Image copy(other);
        *this = std::move(copy);
    }
    return *this;
}

Image::Image(Image&& other) noexcept
    : width_(other.width_),
      height_(other.height_),
      format_(other.format_),
      data_(std::move(other.data_)) {
    // The pointer has moved away, so the size must drop to zero with it; otherwise the source
    // would claim pixels it no longer has.
    other.width_ = 0;
    other.height_ = 0;
}

Image& Image::operator=(Image&& other) noexcept {
    if (this != &other) {
        width_ = other.width_;
        height_ = other.height_;
        format_ = other.format_;
        data_ = std::move(other.data_);
        other.width_ = 0;
        other.height_ = 0;
    }
    return *this;
}

void Image::fill(const Color& colour) {
    if (empty()) {
        return;
    }
    const int channels = format_.channels();
    // Fill the first row, then copy it down.
    if (format_.bits == 16) {
        fill_row(reinterpret_cast<std::uint16_t*>(row(0)), width_, channels, colour);
    } else {
        fill_row(row(0), width_, channels, colour);
    }
    for (std::size_t y = 1; y < height_; ++y) {
        std::memcpy(row(y), row(0), row_bytes());
    }
}

// Keeps the bytes in their order, not the pixels at their coordinates: going from 4 x 2 to 2 x 4
// splits each old row into two. Bytes gained by growing are uninitialised. The new size is stored
// last, so a throw leaves the image as it was.
void Image::reshape(std::size_t width, std::size_t height) {
    const std::size_t bytes = checked_byte_size(width, height, format_);
    if (bytes == byte_size()) {
        width_ = width;
        height_ = height;
        return;
    }
    if (bytes == 0) {
        data_.reset();
    } else {
        // On failure realloc leaves the old block valid and data_ still owns it. On success the
        // old pointer is dead, so data_ must release it without freeing before it takes the new
        // one.
        void* p = std::realloc(data_.get(), bytes);
        if (p == nullptr) {
            throw Error("Not enough memory for an image of " + size_text(width, height) +
                        " pixels (" + std::to_string(bytes) + " bytes).");
        }
        (void)data_.release();
        data_.reset(static_cast<std::uint8_t*>(p));
    }
    width_ = width;
    height_ = height;
}

bool Image::operator==(const Image& other) const {
    if (width_ != other.width_ || height_ != other.height_ || !(format_ == other.format_)) {
        return false;
    }
    const std::size_t bytes = byte_size();
    // Empty images have no block to compare, so equal dimensions and format are enough.
    return bytes == 0 || std::memcmp(data_.get(), other.data_.get(), bytes) == 0;
}

}  // namespace trelmo
