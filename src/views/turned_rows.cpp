// A turned picture laid out in tiles on disk, read back upright a band at a time.
#include "views/turned_rows.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "base/atomic_file.h"
#include "base/end_signal_removal.h"
#include "base/error.h"
#include "base/message_text.h"
#include "imaging/orientation.h"

namespace trelmo {

namespace {

// The side of the square tiles, in pixels.
constexpr std::size_t kTile = 64;

// An explicit folder wins, then TMPDIR, then /tmp. An empty TMPDIR counts as unset, because an
// empty result would make unnamed_file build its fallback name in the root folder.
std::string temporary_folder(const std::string& folder) {
    if (!folder.empty()) {
        return folder;
    }
    const char* tmp = std::getenv("TMPDIR");
    return tmp != nullptr && tmp[0] != '\0' ? tmp : "/tmp";
}

// An unnamed file in `folder` for reading and writing, or -1 with errno set. Where the file
// system has no unnamed files, a named one is made and removed at once, with no end signal
// between the two.
int unnamed_file(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    // Only the errors by which a file system or kernel declines O_TMPFILE lead to the named
    // fallback. Others, such as a missing folder or a full disk, go back to the caller with errno
    // as open left it.
    if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)) {
        return fd;
    }
    std::string pattern = folder + "/.trelmo-turned-XXXXXX";
    const EndSignalHold hold;
    // mkostemp replaces the X's inside `pattern` itself, so the unlink below sees the name that
    // was really made.
    const int named = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (named >= 0) {
        (void)::unlink(pattern.c_str());
    }
    return named;
}

// The stored pixel that the upright pixel (x, y) shows, for a stored image of w x h.
void stored_of(int orientation, std::size_t w, std::size_t h, std::size_t x, std::size_t y,
               std::size_t& sx, std::size_t& sy) {
    // For 5 to 8 the axes swap: x runs along the stored height and y along the stored width.
    // Example: orientation 6 with w = 4, h = 3 takes upright (0, 0) from stored (0, 2), the bottom
    // left pixel, and upright (2, 0) from stored (0, 0).
    switch (orientation) {
        case 2:
            sx = w - 1 - x, sy = y;
            break;
        case 3:
            sx = w - 1 - x, sy = h - 1 - y;
            break;
        case 4:
            sx = x, sy = h - 1 - y;
            break;
        case 5:
            sx = y, sy = x;
            break;
        case 6:
            sx = y, sy = h - 1 - x;
            break;
        case 7:
            sx = w - 1 - y, sy = h - 1 - x;
            break;
        case 8:
            sx = w - 1 - y, sy = x;
            break;
        default:
            sx = x, sy = y;
            break;
    }
}

}  // namespace

TurnedRows::TurnedRows(std::size_t stored_width, std::size_t stored_height, PixelFormat format,
                       int orientation, const std::string& name, const std::string& folder)
    : stored_width_(stored_width),
      stored_height_(stored_height),
      format_(format),
      orientation_(orientation),
      name_(name),
      bpp_(format.bytes_per_pixel()),
      tiles_across_((stored_width + kTile - 1) / kTile),
      upright_width_(orientation_transposes(orientation) ? stored_height : stored_width),
      upright_height_(orientation_transposes(orientation) ? stored_width : stored_height),
      tile_(kTile * kTile * format.bytes_per_pixel()) {
    fd_ = unnamed_file(temporary_folder(folder));
    if (fd_ < 0) {
        fail(errno);
    }
    // One full row of tiles, with the last column padded to a whole tile: a width of 130 pixels
    // gives 3 tiles across.
    stored_band_.resize(tiles_across_ * kTile * kTile * bpp_);
}

TurnedRows::~TurnedRows() {
    if (fd_ >= 0) {
        (void)::close(fd_);
    }
}

void TurnedRows::fail(int errnum) const {
    throw Error("Cannot turn the picture " + quoted_path_for_message(name_) +
                " upright on disk: " + system_reason(errnum) + ".");
}

void TurnedRows::push_row(const std::uint8_t* row) {
    if (rows_in_ >= stored_height_) {
        throw Error("More rows came than the picture " + quoted_path_for_message(name_) + " has.");
    }
    // Row r of the tile row goes into each of its tiles at row r.
    const std::size_t r = rows_in_ % kTile;
    // Each tile's pixels lie together in the buffer, tile after tile, so that read_tile can fetch
    // one tile as a single run of bytes.
    const std::size_t tile_bytes = kTile * kTile * bpp_;
    for (std::size_t tc = 0; tc < tiles_across_; ++tc) {
        const std::size_t x0 = tc * kTile;
        // The last tile may be only partly covered: at width 130 its x0 is 128 and n is 2. The
        // remaining columns are padding, which load_band never copies.
        const std::size_t n = std::min(kTile, stored_width_ - x0);
        std::memcpy(stored_band_.data() + tc * tile_bytes + r * kTile * bpp_, row + x0 * bpp_,
                    n * bpp_);
    }
    ++rows_in_;
    // The last tile row may hold fewer than kTile rows and is written as soon as the final stored
    // row arrives.
    if (rows_in_ % kTile == 0 || rows_in_ == stored_height_) {
        write_band();
    }
}

void TurnedRows::write_band() {
    // push_row has already counted the row, hence the - 1: 64 rows in means tile row 0, and 70
    // means tile row 1.
    const std::size_t tile_row = (rows_in_ - 1) / kTile;
    // The padding is written too, so every tile takes the same space and its place in the file
    // follows from its indexes alone.
    const std::size_t bytes = stored_band_.size();
    const auto offset = static_cast<off_t>(tile_row * bytes);
    for (std::size_t done = 0; done < bytes;) {
        const ssize_t n = ::pwrite(fd_, stored_band_.data() + done, bytes - done,
                                   offset + static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // A write of 0 bytes is reported as EIO, since retrying it could loop forever.
        if (n <= 0) {
            fail(n < 0 ? errno : EIO);
        }
        done += static_cast<std::size_t>(n);
    }
}

void TurnedRows::read_tile(std::size_t tile_row, std::size_t tile_column, std::uint8_t* dst) const {
    const std::size_t bytes = tile_.size();
    // Tiles are numbered row by row, matching write_band's layout: with 3 tiles across, row 1,
    // column 2 is tile 5.
    const auto offset = static_cast<off_t>((tile_row * tiles_across_ + tile_column) * bytes);
    for (std::size_t done = 0; done < bytes;) {
        const ssize_t n = ::pread(fd_, dst + done, bytes - done, offset + static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // 0 here means the file ended inside the tile.
        if (n <= 0) {
            fail(n < 0 ? errno : EIO);
        }
        done += static_cast<std::size_t>(n);
    }
}

void TurnedRows::load_band(std::size_t y0) {
    const std::size_t y1 = std::min(upright_height_, y0 + kTile);
    // The stored rectangle that the band's upright rows show: from its corners.
    std::size_t sx0 = stored_width_, sy0 = stored_height_, sx1 = 0, sy1 = 0;
    // Every orientation maps rectangles to rectangles, so the corners give the full extent.
    // Example: a stored 200 x 100 picture with orientation 8 shows upright rows 0 to 63 from
    // stored columns 136 to 199, which touch tile columns 2 and 3.
    for (const std::size_t y : {y0, y1 - 1}) {
        for (const std::size_t x : {std::size_t{0}, upright_width_ - 1}) {
            std::size_t sx = 0, sy = 0;
            stored_of(orientation_, stored_width_, stored_height_, x, y, sx, sy);
            sx0 = std::min(sx0, sx), sx1 = std::max(sx1, sx);
            sy0 = std::min(sy0, sy), sy1 = std::max(sy1, sy);
        }
    }
    // sx1 and sy1 are inclusive, hence the + 1 here and in the ends below.
    Image part(sx1 - sx0 + 1, sy1 - sy0 + 1, format_);
    for (std::size_t tr = sy0 / kTile; tr <= sy1 / kTile; ++tr) {
        for (std::size_t tc = sx0 / kTile; tc <= sx1 / kTile; ++tc) {
            read_tile(tr, tc, tile_.data());
            // The tile's pixels inside the rectangle.
            const std::size_t x_from = std::max(sx0, tc * kTile);
            const std::size_t x_to = std::min(sx1 + 1, (tc + 1) * kTile);
            const std::size_t y_from = std::max(sy0, tr * kTile);
            const std::size_t y_to = std::min(sy1 + 1, (tr + 1) * kTile);
            for (std::size_t sy = y_from; sy < y_to; ++sy) {
                std::memcpy(
                    part.row(sy - sy0) + (x_from - sx0) * bpp_,
                    tile_.data() + ((sy - tr * kTile) * kTile + (x_from - tc * kTile)) * bpp_,
                    (x_to - x_from) * bpp_);
            }
        }
    }
    // Turning the cut-out alone yields exactly upright rows y0 to y1 - 1, because it holds just
    // the pixels they show.
    band_ = apply_orientation(std::move(part), orientation_);
    band_y0_ = y0;
}

const std::uint8_t* TurnedRows::next_row() {
    // Reading must wait for the last stored row, as only then is the final tile row on disk.
    if (rows_in_ != stored_height_) {
        throw Error("The picture " + quoted_path_for_message(name_) +
                    " ended before its last row.");
    }
    if (taken_ >= upright_height_) {
        throw Error("More rows were asked of an image than its " + std::to_string(upright_height_) +
                    ".");
    }
    if (band_.empty() || taken_ >= band_y0_ + band_.height()) {
        // Bands start at multiples of kTile. Loading one replaces band_, which ends the life of
        // row pointers handed out earlier.
        load_band(taken_ / kTile * kTile);
    }
    const std::uint8_t* row = band_.row(taken_ - band_y0_);
    ++taken_;
    return row;
}

// Advances the same position as next_row, so the two can be mixed. If too many rows are asked for,
// those before the error are already copied and count as taken.
void TurnedRows::read(std::size_t count, std::uint8_t* dst) {
    const std::size_t row_bytes = upright_width_ * bpp_;
    for (std::size_t r = 0; r < count; ++r) {
        std::memcpy(dst + r * row_bytes, next_row(), row_bytes);
    }
}

}  // namespace trelmo
