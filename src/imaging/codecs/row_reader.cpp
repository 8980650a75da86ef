// Row-by-row reading: libtiff strips for the print layouts, the whole-image decoder for the
// rest.
#include "imaging/codecs/row_reader.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <vector>

#include "base/atomic_file.h"
#include "imaging/codecs/codec.h"
#include "imaging/codecs/codec_formats.h"
#include "imaging/codecs/tiff_io.h"

namespace trelmo {

namespace {

// Closes the descriptor on every way out of the reading function, including a throw from the sink.
// A negative value means the open failed and there is nothing to close.
struct Fd {
    int fd = -1;
    ~Fd() {
        if (fd >= 0) {
            ::close(fd);
        }
    }
};

// Checks the byte-order mark and version number: "II" with 42 or 43 in little-endian order, "MM"
// with the same numbers in big-endian order; 43 marks BigTIFF. pread leaves the descriptor's own
// position alone, and a file shorter than four bytes counts as not TIFF.
bool starts_like_tiff(int fd) {
    unsigned char magic[4] = {};
    if (::pread(fd, magic, 4, 0) != 4) {
        return false;
    }
    const bool le =
        magic[0] == 'I' && magic[1] == 'I' && (magic[2] == 42 || magic[2] == 43) && magic[3] == 0;
    const bool be =
        magic[0] == 'M' && magic[1] == 'M' && magic[2] == 0 && (magic[3] == 42 || magic[3] == 43);
    return le || be;
}

// The pixel format of a TIFF whose strips hold exactly the image's rows, or nothing.
std::optional<PixelFormat> strip_rows_format(TIFF* tif) {
    std::uint16_t spp = 1, bits = 1, photometric = 0, planar = PLANARCONFIG_CONTIG;
    std::uint16_t sample_format = SAMPLEFORMAT_UINT, inkset = INKSET_CMYK;
    std::uint16_t orientation = ORIENTATION_TOPLEFT, extra_count = 0;
    const std::uint16_t* extra = nullptr;
    // The photometric tag has no default, so a file without it is turned down here; the tags below
    // fall back to libtiff's defaults when absent.
    if (TIFFIsTiled(tif) || TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric) == 0) {
        return std::nullopt;
    }
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &spp);
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLEFORMAT, &sample_format);
    TIFFGetFieldDefaulted(tif, TIFFTAG_INKSET, &inkset);
    TIFFGetFieldDefaulted(tif, TIFFTAG_ORIENTATION, &orientation);
    TIFFGetFieldDefaulted(tif, TIFFTAG_EXTRASAMPLES, &extra_count, &extra);
    // Extra samples, such as alpha, send the file to the whole-image decoder. Separate planes are
    // accepted with one sample per pixel, because a single plane is laid out just like interleaved
    // data.
    if ((bits != 8 && bits != 16) || sample_format != SAMPLEFORMAT_UINT || extra_count != 0 ||
        orientation != ORIENTATION_TOPLEFT || (planar != PLANARCONFIG_CONTIG && spp > 1)) {
        return std::nullopt;
    }
    if (photometric == PHOTOMETRIC_MINISBLACK && spp == 1) {
        return PixelFormat{ColorType::L, bits};
    }
    if (photometric == PHOTOMETRIC_RGB && spp == 3) {
        return PixelFormat{ColorType::RGB, bits};
    }
    if (photometric == PHOTOMETRIC_SEPARATED && inkset == INKSET_CMYK && spp == 4) {
        return PixelFormat{ColorType::CMYK, bits};
    }
    return std::nullopt;
}

// The order matters: a failed read or an early end of file usually makes libtiff report an error
// too, so the underlying cause is named before libtiff's message.
[[noreturn]] void fail_tiff(const std::string& path, const codec::TiffIo& io) {
    if (io.io_errno != 0) {
        codec::fail_read(path, system_reason(io.io_errno));
    }
    if (io.hit_eof) {
        codec::fail_read(path, "the file is truncated");
    }
    codec::fail_read(path, "the TIFF data is damaged or unsupported (" +
                               codec::library_reason(io.message) + ")");
}

// Reads the strips of a print-layout TIFF; false when the file is of another kind.
bool read_tiff_strips(const std::string& path, const RowSink& sink) {
    // Declared before the TIFF handle so that it is destroyed after it: the handle's callbacks
    // read through this descriptor and through io.
    Fd file;
    file.fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (file.fd < 0 || !starts_like_tiff(file.fd)) {
        return false;  // the whole-image reader gives the message
    }
    codec::TiffIo io;
    io.fd = file.fd;
    codec::TiffHandle tif = codec::tiff_open(io, path.c_str(), "rm");
    if (!tif) {
        return false;
    }
    const std::optional<PixelFormat> format = strip_rows_format(tif.get());
    std::uint32_t width = 0, height = 0, rps = 0;
    TIFFGetField(tif.get(), TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tif.get(), TIFFTAG_IMAGELENGTH, &height);
    TIFFGetFieldDefaulted(tif.get(), TIFFTAG_ROWSPERSTRIP, &rps);
    if (!format || width == 0 || height == 0) {
        return false;
    }
    const std::size_t row_bytes = static_cast<std::size_t>(width) * format->bytes_per_pixel();
    // Rows are located in the strip buffer by multiples of row_bytes, so libtiff must agree on the
    // row length; otherwise the file goes to the whole-image decoder.
    if (static_cast<std::size_t>(TIFFScanlineSize64(tif.get())) != row_bytes) {
        return false;
    }
    // The default rows per strip is the largest 32-bit number, meaning one strip for the whole
    // image, so it is cut to the height. The lower bound of 1 keeps the loop below advancing.
    rps = std::max<std::uint32_t>(1, std::min(rps, height));
    std::vector<std::uint8_t> strip(row_bytes * rps);
    // Set only once the directory has been read. From sink.begin on, this function either returns
    // true or throws, never false, since falling back would call begin a second time.
    io.warnings_are_errors = true;
    sink.begin(width, height, *format);
    for (std::uint32_t y = 0; y < height; y += rps) {
        // The last strip may be shorter: with height 100 and 32 rows per strip, strips start at 0,
        // 32, 64 and 96, and the last gives 4 rows.
        const std::uint32_t rows = std::min(rps, height - y);
        const auto bytes = static_cast<tmsize_t>(rows * row_bytes);
        const tmsize_t got =
            TIFFReadEncodedStrip(tif.get(), TIFFComputeStrip(tif.get(), y, 0), strip.data(), bytes);
        // A full byte count is not enough: an error or warning recorded by the handlers also
        // rejects the strip, before any of its rows reach the sink.
        if (got < bytes || io.failed) {
            fail_tiff(path, io);
        }
        for (std::uint32_t r = 0; r < rows; ++r) {
            sink.row(y + r, strip.data() + r * row_bytes);
        }
    }
    return true;
}

}  // namespace

void read_image_rows(const std::string& path, const RowSink& sink) {
    if (read_tiff_strips(path, sink)) {
        return;
    }
    // Reached only while the sink is still untouched. The file is opened afresh here, and a file
    // that could not be opened above gets its error from this call.
    const DecodedImage decoded = read_image(path);
    const Image& im = decoded.image;
    sink.begin(im.width(), im.height(), im.format());
    for (std::size_t y = 0; y < im.height(); ++y) {
        sink.row(y, im.row(y));
    }
}

}  // namespace trelmo
