// A zlib stream of predicted rows, deflated in pieces on the workers (see flate_rows.h).
#include "imaging/codecs/flate_rows.h"

#include <zlib.h>

#include <algorithm>
#include <bit>
#include <new>

#include "base/error.h"
#include "base/parallel.h"

namespace trelmo::codec {

namespace {

// Rows per piece: about this many bytes, so that a band gives every worker work.
constexpr std::size_t kPieceBytes = std::size_t{256} << 10;
constexpr std::uint8_t kUpFilter = 2;  // PNG's filter "Up": each byte less the one above it

// One row filtered with Up: the filter byte, then each byte less the byte above it, the
// samples of a 16-bit row turned big-endian first. `above` null: a row of zeros above.
void filter_row(const std::uint8_t* row, const std::uint8_t* above, std::size_t bytes, bool swap,
                std::uint8_t* out) {
    *out++ = kUpFilter;
    if (!swap) {
        if (above == nullptr) {
            std::copy(row, row + bytes, out);
            return;
        }
        for (std::size_t i = 0; i < bytes; ++i) {
            out[i] = static_cast<std::uint8_t>(row[i] - above[i]);
        }
        return;
    }
    for (std::size_t i = 0; i + 1 < bytes; i += 2) {
        const std::uint8_t hi = above != nullptr ? above[i + 1] : 0;
        const std::uint8_t lo = above != nullptr ? above[i] : 0;
        out[i] = static_cast<std::uint8_t>(row[i + 1] - hi);
        out[i + 1] = static_cast<std::uint8_t>(row[i] - lo);
    }
}

}  // namespace

struct FlateRows::Piece {
    z_stream z{};
    bool open = false;
    std::vector<std::uint8_t> filtered;
    std::vector<std::uint8_t> out;
    std::size_t out_size = 0;
    std::uint32_t adler = 1;

    ~Piece() {
        if (open) {
            deflateEnd(&z);
        }
    }
};

// A piece to compress: its rows, where they are, and the row above the first.
struct FlateRows::Job {
    const std::uint8_t* rows;
    std::size_t stride;
    std::size_t count;
    const std::uint8_t* above;
    bool final;
};

FlateRows::FlateRows(std::size_t row_bytes, int sample_bits, int level)
    : row_bytes_(row_bytes),
      sample_bits_(sample_bits),
      level_(level),
      previous_(row_bytes),
      pending_above_(row_bytes) {}

FlateRows::~FlateRows() = default;

void FlateRows::start(const Out& out) {
    // CMF: deflate with a 32 KiB window; FLG: no dictionary, check bits making it a multiple
    // of 31.
    static const std::uint8_t header[2] = {0x78, 0x01};
    out(header, sizeof header);
    adler_ = 1;
    has_previous_ = false;
    pending_rows_ = 0;
}

void FlateRows::compress_piece(Piece& piece, const std::uint8_t* rows, std::size_t first,
                               std::size_t count, std::size_t stride, const std::uint8_t* above,
                               bool last) const {
    const std::size_t filtered_row = row_bytes_ + 1;
    const bool swap = sample_bits_ == 16 && std::endian::native == std::endian::little;
    piece.filtered.resize(filtered_row * count);
    for (std::size_t r = 0; r < count; ++r) {
        const std::uint8_t* row = rows + (first + r) * stride;
        const std::uint8_t* up = r == 0 ? above : row - stride;
        filter_row(row, up, row_bytes_, swap, piece.filtered.data() + r * filtered_row);
    }
    const std::size_t in = piece.filtered.size();
    piece.adler = static_cast<std::uint32_t>(
        adler32(adler32(0L, Z_NULL, 0), piece.filtered.data(), static_cast<uInt>(in)));

    if (!piece.open) {
        if (deflateInit2(&piece.z, level_, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
            throw std::bad_alloc();
        }
        piece.open = true;
    } else {
        deflateReset(&piece.z);
    }
    // The bound of raw deflate, the empty block of the sync flush and some slack.
    piece.out.resize(deflateBound(&piece.z, static_cast<uLong>(in)) + 64);
    piece.z.next_in = piece.filtered.data();
    piece.z.avail_in = static_cast<uInt>(in);
    piece.z.next_out = piece.out.data();
    piece.z.avail_out = static_cast<uInt>(piece.out.size());
    const int flush = last ? Z_FINISH : Z_SYNC_FLUSH;
    const int done = deflate(&piece.z, flush);
    if ((last && done != Z_STREAM_END) || (!last && done != Z_OK) || piece.z.avail_in != 0) {
        throw Error("zlib could not compress the image's samples");
    }
    piece.out_size = piece.out.size() - piece.z.avail_out;
}

void FlateRows::add(const std::uint8_t* rows, std::size_t count, std::size_t stride, bool last,
                    const Out& out) {
    if (count == 0) {
        return;
    }
    // Pieces start at whole multiples of piece_rows from the stream's first row, however the
    // rows are handed over, so the stream's bytes depend on the rows alone; the rows of a piece
    // not complete yet wait in pending_.
    const std::size_t piece_rows = std::max<std::size_t>(1, kPieceBytes / (row_bytes_ + 1));
    std::vector<Job>& jobs = jobs_;
    jobs.clear();
    const std::uint8_t* above = has_previous_ ? previous_.data() : nullptr;
    if (pending_rows_ > 0) {
        const std::size_t take = std::min(count, piece_rows - pending_rows_);
        for (std::size_t r = 0; r < take; ++r) {
            std::copy(
                rows + r * stride, rows + r * stride + row_bytes_,
                pending_.begin() + static_cast<std::ptrdiff_t>((pending_rows_ + r) * row_bytes_));
        }
        pending_rows_ += take;
        rows += take * stride;
        count -= take;
        if (pending_rows_ < piece_rows && !(last && count == 0)) {
            return;  // the piece is not complete yet
        }
        jobs.push_back({pending_.data(), row_bytes_, pending_rows_,
                        pending_has_above_ ? pending_above_.data() : nullptr, last && count == 0});
        above = pending_.data() + (pending_rows_ - 1) * row_bytes_;
        pending_rows_ = 0;
    }
    while (count >= piece_rows || (last && count > 0)) {
        const std::size_t n = std::min(count, piece_rows);
        jobs.push_back({rows, stride, n, above, last && n == count});
        above = rows + (n - 1) * stride;
        rows += n * stride;
        count -= n;
    }
    while (pieces_.size() < jobs.size()) {
        pieces_.push_back(std::make_unique<Piece>());
    }
    parallel_tasks(jobs.size(), [&](std::size_t k) {
        const Job& j = jobs[k];
        compress_piece(*pieces_[k], j.rows, 0, j.count, j.stride, j.above, j.final);
    });
    for (std::size_t k = 0; k < jobs.size(); ++k) {
        const Piece& p = *pieces_[k];
        out(p.out.data(), p.out_size);
        adler_ = static_cast<std::uint32_t>(
            adler32_combine(adler_, p.adler, static_cast<z_off_t>(p.filtered.size())));
    }
    if (count > 0) {
        // The rows of the next piece wait, with the row above them.
        pending_.resize(piece_rows * row_bytes_);
        pending_has_above_ = above != nullptr;
        if (above != nullptr) {
            std::copy(above, above + row_bytes_, pending_above_.begin());
        }
        for (std::size_t r = 0; r < count; ++r) {
            std::copy(rows + r * stride, rows + r * stride + row_bytes_,
                      pending_.begin() + static_cast<std::ptrdiff_t>(r * row_bytes_));
        }
        pending_rows_ = count;
        above = pending_.data() + (count - 1) * row_bytes_;
    }
    if (above != previous_.data()) {
        std::copy(above, above + row_bytes_, previous_.begin());
    }
    has_previous_ = true;
    if (last) {
        const std::uint8_t check[4] = {
            static_cast<std::uint8_t>(adler_ >> 24), static_cast<std::uint8_t>(adler_ >> 16),
            static_cast<std::uint8_t>(adler_ >> 8), static_cast<std::uint8_t>(adler_)};
        out(check, sizeof check);
        has_previous_ = false;
    }
}

}  // namespace trelmo::codec
