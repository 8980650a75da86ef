// libtiff on our terms, for the TIFF reader and writer: I/O through a file descriptor at our
// own offset (so the stdio stream or AtomicFile that owns the descriptor is not disturbed),
// and libtiff's error and warning handlers trapped per handle. The trap keeps the first
// message, whether the data ended early (a truncated file) and the errno of a failed read
// or write, so the codec can say what went wrong.
#pragma once

#include <tiffio.h>

#include <cstdint>
#include <memory>

namespace trelmo::codec {

struct TiffIo {
    int fd = -1;
    std::uint64_t offset = 0;
    bool hit_eof = false;              // a read asked for bytes past the end of the file
    int io_errno = 0;                  // errno of the first failed read or write
    bool warnings_are_errors = false;  // set while pixels are decoded
    bool failed = false;               // libtiff reported an error (or such a warning)
    char message[512] = {};            // libtiff's first error message
};

struct TiffCloser {
    void operator()(TIFF* tif) const { TIFFClose(tif); }
};
using TiffHandle = std::unique_ptr<TIFF, TiffCloser>;

// Opens a TIFF stream over `io.fd` in `mode` ("r", "w" or "w8"); null on failure, with the
// reason in `io`. `name` is used by libtiff in its messages.
TiffHandle tiff_open(TiffIo& io, const char* name, const char* mode);

}  // namespace trelmo::codec
