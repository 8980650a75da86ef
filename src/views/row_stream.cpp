// Row streams: a decoder thread filling a ring of rows, or an upright image in memory.
#include "views/row_stream.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <optional>
#include <string>
#include <system_error>
#include <utility>

#include "base/error.h"
#include "base/message_text.h"
#include "imaging/codecs/codec.h"
#include "imaging/codecs/row_sink.h"
#include "imaging/view_colour.h"
#include "views/turned_rows.h"

namespace trelmo {

namespace {

// Thrown inside the decoder thread when the stream is closed before the file's end.
struct DecodingStopped {};

// The decoder threads of all streams at once: as many as the cores (two at least). A stream
// opened beyond them lays its file out on disk instead and reads its rows from there, so that
// 64 layers with their maps do not start 128 threads.
std::atomic<unsigned> g_decoders{0};

unsigned decoder_limit() {
    return std::max(2u, std::thread::hardware_concurrency());
}

}  // namespace

class RowStream::Sink : public RowSink {
  public:
    Sink(RowStream& s, std::string path) : s_(s), path_(std::move(path)) {}

    bool begin(const DecodedHeader& header) override {
        std::lock_guard lock(s_.mutex_);
        s_.width_ = header.width;
        s_.height_ = header.height;
        s_.format_ = header.format;
        s_.icc_profile_ = header.icc_profile;
        if (header.lab) {
            // Into sRGB as the rows come, as read_image brings a Lab image whole.
            ColourMessages said;
            lab_.emplace(header.format, true, header.icc_profile, ColourTarget{}, path_, said);
            s_.format_ = lab_->format();
            s_.icc_profile_ = lab_->icc_profile();
            converted_.resize(s_.row_bytes());
        }
        // Unknown orientations are shown as stored, as apply_orientation shows them.
        const bool turned = header.orientation >= 2 && header.orientation <= 8;
        s_.whole_needed_ = turned || s_.spill_all_;
        if (s_.whole_needed_) {
            s_.turned_ = std::make_unique<TurnedRows>(header.width, header.height, s_.format_,
                                                      turned ? header.orientation : 1, path_,
                                                      s_.spill_folder_);
        } else {
            s_.capacity_ = std::max<std::size_t>(1, std::min(s_.capacity_, header.height));
            s_.ring_.resize(s_.capacity_ * s_.row_bytes());
        }
        s_.header_known_ = true;
        s_.changed_.notify_all();
        return true;
    }

    void put_rows(std::size_t y, std::size_t count, const std::uint8_t* rows) override {
        (void)y;
        if (s_.turned_) {
            // Laid out on disk until the last row is in: nobody takes rows meanwhile.
            for (std::size_t r = 0; r < count; ++r) {
                s_.turned_->push_row(converted(rows + r * row_bytes_in()));
            }
            return;
        }
        const std::size_t bytes = s_.row_bytes();
        for (std::size_t r = 0; r < count; ++r) {
            std::size_t slot = 0;
            {
                std::unique_lock lock(s_.mutex_);
                s_.changed_.wait(
                    lock, [&] { return s_.stopping_ || s_.made_ - s_.taken_ < s_.capacity_; });
                if (s_.stopping_) {
                    throw DecodingStopped{};
                }
                slot = s_.made_ % s_.capacity_;
            }
            std::memcpy(s_.ring_.data() + slot * bytes, converted(rows + r * row_bytes_in()),
                        bytes);
            {
                std::lock_guard lock(s_.mutex_);
                ++s_.made_;
            }
            s_.changed_.notify_all();
        }
    }

  private:
    // The row in the stream's format (Lab brought into sRGB).
    const std::uint8_t* converted(const std::uint8_t* row) {
        if (!lab_) {
            return row;
        }
        lab_->convert(row, converted_.data(), s_.width_);
        return converted_.data();
    }

    // The bytes of a row as the decoder gives it.
    std::size_t row_bytes_in() const {
        return lab_ ? s_.width_ * lab_->steps().front().from.bytes_per_pixel() : s_.row_bytes();
    }

    RowStream& s_;
    std::string path_;
    std::optional<ColourBringing> lab_;
    std::vector<std::uint8_t> converted_;
};

RowStream::RowStream(const std::string& path, std::size_t buffered_rows, std::string spill_folder)
    : spill_folder_(std::move(spill_folder)), capacity_(std::max<std::size_t>(1, buffered_rows)) {
    if (start_decoder(path)) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return header_known_ || finished_; });
        if (header_known_ && !whole_needed_) {
            return;  // rows follow as the decoder makes them
        }
        lock.unlock();
        // Turned: every stored row is laid out on disk first.
        decoder_.join();
        release_decoder();
    } else {
        // No thread for it: the whole file is laid out on disk now, on this thread.
        spill_all_ = true;
        decode(path);
    }
    if (failure_ != nullptr) {
        std::rethrow_exception(failure_);
    }
    if (!header_known_) {
        throw Error("Cannot read image " + quoted_path_for_message(path) + ": it has no header.");
    }
    width_ = turned_->width();
    height_ = turned_->height();
}

RowStream::RowStream(DecodedImage image) : whole_(std::move(image)) {
    width_ = whole_.image.width();
    height_ = whole_.image.height();
    format_ = whole_.image.format();
    icc_profile_ = whole_.icc_profile;
}

RowStream::~RowStream() {
    stop();
}

bool RowStream::start_decoder(const std::string& path) {
    if (g_decoders.fetch_add(1) >= decoder_limit()) {
        g_decoders.fetch_sub(1);
        return false;
    }
    try {
        decoder_ = std::thread([this, path] { decode(path); });
    } catch (const std::system_error&) {
        // The system has no room for another thread: the stream does without one.
        g_decoders.fetch_sub(1);
        return false;
    }
    holds_decoder_ = true;
    return true;
}

void RowStream::release_decoder() {
    if (holds_decoder_) {
        holds_decoder_ = false;
        g_decoders.fetch_sub(1);
    }
}

void RowStream::decode(const std::string& path) {
    Sink sink(*this, path);
    std::exception_ptr failure;
    try {
        read_image_rows(path, sink);
    } catch (const DecodingStopped&) {
    } catch (...) {
        failure = std::current_exception();
    }
    {
        std::lock_guard lock(mutex_);
        failure_ = failure;
        finished_ = true;
    }
    changed_.notify_all();
}

void RowStream::stop() {
    if (!decoder_.joinable()) {
        return;
    }
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    decoder_.join();
    release_decoder();
}

void RowStream::release_lent_row() {
    if (!lent_) {
        return;
    }
    lent_ = false;
    {
        std::lock_guard lock(mutex_);
        ++taken_;
    }
    changed_.notify_all();
}

const std::uint8_t* RowStream::next_row() {
    release_lent_row();
    if (taken_ >= height_) {
        throw Error("More rows were asked of an image than its " + std::to_string(height_) + ".");
    }
    if (turned_) {
        ++taken_;
        return turned_->next_row();
    }
    if (!decoder_.joinable()) {
        return whole_.image.row(taken_++);
    }
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return made_ > taken_ || finished_; });
    if (made_ == taken_) {
        if (failure_ != nullptr) {
            std::rethrow_exception(failure_);
        }
        throw Error("The image ended before its last row.");
    }
    lent_ = true;
    return ring_.data() + (taken_ % capacity_) * row_bytes();
}

void RowStream::read(std::size_t count, std::uint8_t* dst) {
    release_lent_row();
    const std::size_t bytes = row_bytes();
    if (count > height_ - taken_) {
        throw Error("More rows were asked of an image than its " + std::to_string(height_) + ".");
    }
    if (turned_) {
        turned_->read(count, dst);
        taken_ += count;
        return;
    }
    if (!decoder_.joinable()) {
        std::memcpy(dst, whole_.image.row(taken_), count * bytes);
        taken_ += count;
        return;
    }
    for (std::size_t r = 0; r < count; ++r) {
        std::size_t slot = 0;
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [&] { return made_ > taken_ || finished_; });
            if (made_ == taken_) {
                if (failure_ != nullptr) {
                    std::rethrow_exception(failure_);
                }
                throw Error("The image ended before its last row.");
            }
            slot = taken_ % capacity_;
        }
        std::memcpy(dst + r * bytes, ring_.data() + slot * bytes, bytes);
        {
            std::lock_guard lock(mutex_);
            ++taken_;
        }
        changed_.notify_all();
    }
}

}  // namespace trelmo
