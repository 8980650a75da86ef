// The per-format readers and writers behind the codec front door (codec.h), and the
// helpers they share for messages and allocation. Private to the codec files.
//
// Every reader gets a file opened by the front door and positioned at its start, and the
// path for messages. Every writer gets the output path and writes through an AtomicFile.
// All failures are Errors of the forms
//   Cannot read image "<path>": <reason>.
//   Cannot write "<path>": <reason>.
#pragma once

#include <cstdint>
#include <cstdio>
#include <exception>
#include <memory>
#include <string>

#include "base/atomic_file.h"
#include "imaging/codecs/image_file.h"
#include "imaging/codecs/image_writer.h"
#include "imaging/codecs/row_sink.h"
#include "imaging/image.h"

namespace trelmo::codec {

[[noreturn]] void fail_read(const std::string& path, const std::string& reason);
[[noreturn]] void fail_write(const std::string& path, const std::string& reason);

// The reason text for a C library's message: trailing newlines and full stops removed.
std::string library_reason(const char* text);

// The read failure that a trapped decoder error stands for: the system's reason when reading
// the file failed, truncation when the data ended early, else the library's own message.
// `Trap` records read_errno, truncated and message.
template <typename Trap>
[[noreturn]] void fail_trapped_read(const std::string& path, const Trap& trap,
                                    const char* format_name) {
    if (trap.read_errno != 0) {
        fail_read(path, system_reason(trap.read_errno));
    }
    if (trap.truncated) {
        fail_read(path, "the file is truncated");
    }
    fail_read(path, std::string("the ") + format_name + " data is damaged or unsupported (" +
                        library_reason(trap.message) + ")");
}

// The write failure that a trapped encoder error stands for: the output file's own failure
// when writing it failed, else the library's message. `Trap` records write_failure and
// message.
template <typename Trap>
[[noreturn]] void fail_trapped_write(const std::string& path, const Trap& trap) {
    if (trap.write_failure) {
        std::rethrow_exception(trap.write_failure);
    }
    fail_write(path, library_reason(trap.message));
}

// The byte count of a decoded image; a size without pixels or whose byte count overflows
// is a read failure of `path`.
std::size_t checked_decoded_bytes(const std::string& path, std::size_t width, std::size_t height,
                                  PixelFormat format);

// True when an image of this size takes more than a thousand times the file's size: such a
// file is far more likely damaged or forged than a picture that big (no photograph packs that
// tight), though some compressions (CCITT, JPEG) can hold it.
bool claim_exceeds_file(const std::string& path, std::size_t width, std::size_t height,
                        PixelFormat format);

// Why memory for an image of this claim could not be had: the file is damaged or claims more
// than it holds when claim_exceeds_file, else memory is short.
std::string memory_failure_reason(const std::string& path, std::size_t width, std::size_t height,
                                  PixelFormat format);

// An image of the decoded size and format; a size that checked_decoded_bytes refuses or
// memory that cannot be had is a read failure of `path`.
Image allocate_decoded_image(const std::string& path, std::size_t width, std::size_t height,
                             PixelFormat format);

// Memory for one band of decoded rows at a time: the sink's own when it lends it, else a
// buffer of the reader's that grows to the largest band and is reused.
class RowBand {
  public:
    RowBand(RowSink& sink, std::size_t row_bytes) : sink_(sink), row_bytes_(row_bytes) {}

    // Memory for rows [y, y + count).
    std::uint8_t* acquire(std::size_t y, std::size_t count) {
        y_ = y;
        count_ = count;
        rows_ = sink_.row_memory(y, count);
        if (rows_ == nullptr) {
            if (count * row_bytes_ > capacity_) {
                own_.reset();
                own_ = std::make_unique_for_overwrite<std::uint8_t[]>(count * row_bytes_);
                capacity_ = count * row_bytes_;
            }
            rows_ = own_.get();
        }
        return rows_;
    }

    // Hands the rows of the last acquire, now decoded, to the sink.
    void push() { sink_.put_rows(y_, count_, rows_); }

  private:
    RowSink& sink_;
    std::size_t row_bytes_;
    std::unique_ptr<std::uint8_t[]> own_;
    std::size_t capacity_ = 0;
    std::uint8_t* rows_ = nullptr;
    std::size_t y_ = 0;
    std::size_t count_ = 0;
};

ImageSize probe_jpeg(std::FILE* file, const std::string& path);
ImageSize probe_png(std::FILE* file, const std::string& path);
ImageSize probe_tiff(std::FILE* file, const std::string& path);

// Each reader checks the decoded size with checked_decoded_bytes before the sink's begin.
void read_jpeg(std::FILE* file, const std::string& path, RowSink& sink);
void read_png(std::FILE* file, const std::string& path, RowSink& sink);
void read_tiff(std::FILE* file, const std::string& path, RowSink& sink);

// Row writers of each format; the header is written when they open.
std::unique_ptr<ImageWriter> open_jpeg_writer(const std::string& path, std::size_t width,
                                              std::size_t height, PixelFormat format,
                                              const WriteOptions& options);
std::unique_ptr<ImageWriter> open_png_writer(const std::string& path, std::size_t width,
                                             std::size_t height, PixelFormat format,
                                             const WriteOptions& options);
std::unique_ptr<ImageWriter> open_tiff_writer(const std::string& path, std::size_t width,
                                              std::size_t height, PixelFormat format,
                                              const WriteOptions& options);

// The PDF/X writer (pdf_writer.cpp): options.pdf chooses the level and the printing condition;
// a print the level cannot hold is refused before the file is created (pdf_colour_plan.h).
std::unique_ptr<ImageWriter> open_pdf_writer(const std::string& path, std::size_t width,
                                             std::size_t height, PixelFormat format,
                                             const WriteOptions& options);

// True when a TIFF file of about `bytes` bytes (pixels plus tags) needs the 64-bit offsets
// of BigTIFF: classic TIFF ends at 4 GiB, and the margin leaves room for the directory,
// the strip tables and the tags.
bool tiff_needs_bigtiff(std::uint64_t bytes);

// Rows per TIFF strip for rows of `row_bytes` bytes: about 4 MiB per strip, at least one row,
// never more than the image's `height`.
std::uint32_t tiff_rows_per_strip(std::size_t row_bytes, std::size_t height);

}  // namespace trelmo::codec
