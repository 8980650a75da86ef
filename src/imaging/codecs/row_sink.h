// Where a reader puts what it decodes: the image's size, pixel format and colour profile
// first, then its rows, in order from the top, each row once. A sink that wants the pixels
// as a whole image (read_image) lends the reader its own memory so rows are decoded in
// place; a sink that consumes rows as they come (the sequence reader's fit) lends none, and
// the reader decodes into a buffer of a few rows of its own.
//
// A reader that fails or is asked to stop stops pushing and throws; whatever the sink holds
// then is incomplete.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/cancel_token.h"
#include "imaging/pixel_format.h"

namespace trelmo {

struct DecodedHeader {
    std::size_t width = 0;
    std::size_t height = 0;
    PixelFormat format;
    std::vector<std::uint8_t> icc_profile;  // empty when the file has none
    // True while the colour channels hold CIE L*a*b* in LittleCMS's encoding.
    bool lab = false;
    // The file's Orientation tag (orientation.h): the rows come as stored, not turned.
    int orientation = 1;
    // What the reader left out of a file whose pixels it can still read (a damaged colour
    // profile), as messages for the user naming the file.
    std::vector<std::string> warnings;
};

class RowSink {
  public:
    virtual ~RowSink() = default;

    // Called once, before any row. May throw (a size the sink cannot hold). False when the
    // sink wants no rows: the reader then stops without decoding them.
    virtual bool begin(const DecodedHeader& header) = 0;

    // Memory for rows [y, y + count) laid one after another (width * bytes per pixel each),
    // into which the reader may decode them, or null when the sink has none to lend.
    virtual std::uint8_t* row_memory(std::size_t y, std::size_t count) {
        (void)y;
        (void)count;
        return nullptr;
    }

    // Rows [y, y + count) are complete at `rows` (the memory that row_memory lent, when it
    // did), laid out as row_memory describes.
    virtual void put_rows(std::size_t y, std::size_t count, const std::uint8_t* rows) = 0;

    // For a reader whose rows come only once the whole file is decoded (an interlaced PNG,
    // after its last pass): the share of that decoding done so far, for progress.
    virtual void decoding(double share) { (void)share; }

    // The request to stop that the reader checks at every row, strip or pass it decodes: a
    // reader asked to stop throws Cancelled. Nobody asks by default.
    virtual const CancelToken& cancel_token() const { return never_cancelled(); }
};

}  // namespace trelmo
