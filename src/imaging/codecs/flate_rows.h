// One image's rows as one zlib stream (FlateDecode with the PNG Up predictor), compressed in
// parallel: the rows are cut into pieces of whole rows (at the same rows however they are
// handed over), each piece filtered and
// deflated on its own (raw deflate, ended by a sync flush so that the pieces join on byte
// boundaries, the last one by the final block), and the pieces joined in order under one
// zlib header and the Adler-32 of the whole, combined from the pieces'. So any reader sees one
// ordinary stream and decodes the samples exactly.
//
// 16-bit samples are written big-endian, as PDF stores them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace trelmo::codec {

class FlateRows {
  public:
    // Rows of `row_bytes` bytes of samples of `sample_bits` (8 or 16) bits, deflated at zlib's
    // `level`.
    FlateRows(std::size_t row_bytes, int sample_bits, int level);
    ~FlateRows();
    FlateRows(const FlateRows&) = delete;
    FlateRows& operator=(const FlateRows&) = delete;

    // Where the stream's bytes go, in order.
    using Out = std::function<void(const std::uint8_t* data, std::size_t size)>;

    // Starts a new stream: writes the zlib header; the first row is filtered against zeros.
    void start(const Out& out);

    // Adds `count` rows (`stride` bytes apart) and writes what they compress to. `last`: these
    // rows end the stream, whose final block and checksum are written after them.
    void add(const std::uint8_t* rows, std::size_t count, std::size_t stride, bool last,
             const Out& out);

    // The Adler-32 of the decoded bytes of the stream so far.
    std::uint32_t adler() const { return adler_; }

  private:
    struct Piece;
    void compress_piece(Piece& piece, const std::uint8_t* rows, std::size_t first,
                        std::size_t count, std::size_t stride, const std::uint8_t* above,
                        bool last) const;

    std::size_t row_bytes_;
    int sample_bits_;
    int level_;
    std::uint32_t adler_ = 1;
    std::vector<std::uint8_t> previous_;  // the last row added, as stored (for the predictor)
    bool has_previous_ = false;
    std::vector<std::unique_ptr<Piece>> pieces_;
    struct Job;
    std::vector<Job> jobs_;
    // The first rows of a piece that the rows given so far do not complete, and the row above
    // them.
    std::vector<std::uint8_t> pending_;
    std::size_t pending_rows_ = 0;
    std::vector<std::uint8_t> pending_above_;
    bool pending_has_above_ = false;
};

// The decoded bytes of `rows` rows of `row_bytes` bytes in a FlateRows stream: one byte of
// the predictor more per row.
inline std::uint64_t flate_decoded_bytes(std::size_t row_bytes, std::size_t rows) {
    return (std::uint64_t{row_bytes} + 1) * rows;
}

}  // namespace trelmo::codec
