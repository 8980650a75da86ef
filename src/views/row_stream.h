// The rows of an image file from the top as the picture is shown upright, taken one band after
// another, CIE L*a*b* brought into sRGB as they come. A file that stores its rows upright
// (Orientation 1) is decoded on a thread of its own while its rows are taken, and only a few
// bands of it are held at a time; a file stored turned is decoded first into tiles on disk
// (turned_rows.h) and its upright rows are made from them, as is any file opened while the
// streams' decoder threads are as many as the cores. Either way the rows are the bytes
// of read_image's upright image. An image already in memory can be taken the same way.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "imaging/codecs/image_file.h"
#include "imaging/pixel_format.h"
#include "views/turned_rows.h"

namespace trelmo {

class RowStream {
  public:
    // Opens the file and reads its header (Error naming the file when it is no image, cannot
    // be read, or, stored turned, cannot be decoded or laid out on disk). A turned file's
    // tiles go into `spill_folder` (the system's temporary folder when empty).
    explicit RowStream(const std::string& path, std::size_t buffered_rows = 256,
                       std::string spill_folder = "");
    // Rows of an image in memory.
    explicit RowStream(DecodedImage image);
    ~RowStream();  // stops the decoding
    RowStream(const RowStream&) = delete;
    RowStream& operator=(const RowStream&) = delete;

    std::size_t width() const { return width_; }
    std::size_t height() const { return height_; }
    PixelFormat format() const { return format_; }
    std::size_t row_bytes() const { return width_ * format_.bytes_per_pixel(); }
    const std::vector<std::uint8_t>& icc_profile() const { return icc_profile_; }
    // True when the rows come from the decoder as they are taken.
    bool streamed() const { return decoder_.joinable(); }

    // Copies the next `count` rows into dst, row_bytes() apart. Throws the decoder's Error;
    // asking for rows beyond the height is an Error too.
    void read(std::size_t count, std::uint8_t* dst);
    // The next row in place, without a copy: valid until the next call of next_row or read.
    const std::uint8_t* next_row();

  private:
    class Sink;
    // Starts the decoder thread, when the streams' threads leave room for one.
    bool start_decoder(const std::string& path);
    void release_decoder();
    void decode(const std::string& path);
    void stop();
    // Hands back the row that next_row lent, for the decoder to fill again.
    void release_lent_row();

    std::size_t width_ = 0;
    std::size_t height_ = 0;
    PixelFormat format_;
    std::vector<std::uint8_t> icc_profile_;
    std::size_t taken_ = 0;  // rows handed out

    // Given whole: the upright image.
    DecodedImage whole_;
    // Stored turned: its tiles on disk.
    std::string spill_folder_;
    std::unique_ptr<TurnedRows> turned_;

    // Streamed: a ring of `capacity_` rows that the decoder fills and read() empties.
    std::thread decoder_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::uint8_t> ring_;
    std::size_t capacity_ = 0;
    std::size_t made_ = 0;  // rows the decoder has put into the ring
    bool header_known_ = false;
    bool whole_needed_ = false;  // the file's rows are laid out on disk before they are taken
    bool spill_all_ = false;     // no decoder thread: upright files are laid out too
    bool holds_decoder_ = false;
    bool lent_ = false;      // next_row's row is still in use: the decoder keeps off its slot
    bool finished_ = false;  // the decoder returned or threw
    bool stopping_ = false;
    std::exception_ptr failure_;
};

}  // namespace trelmo
