// TIFF encoding with libtiff: uncompressed, contiguous samples, grey or RGB photometric with
// an unassociated alpha extra sample for LA and RGBA, CMYK as separated inks (InkSet CMYK),
// 8 or 16 bits in native byte order, XResolution and YResolution in pixels per inch as the
// exact rationals of the densities, the ICC profile when there is one.
// Strips of about 4 MiB are written straight from the image's rows through the AtomicFile's
// descriptor; a file that would pass 4 GiB is written as BigTIFF.
#include <algorithm>
#include <limits>

#include "base/atomic_file.h"
#include "imaging/codecs/codec_formats.h"
#include "imaging/codecs/tiff_io.h"
#include "imaging/codecs/tiff_resolution.h"

namespace trelmo::codec {

namespace {

constexpr std::uint64_t kClassicTiffLimit = std::uint64_t{4} << 30;  // 32-bit offsets
constexpr std::uint64_t kTiffTagMargin = std::uint64_t{64} << 20;    // directory, strip tables
constexpr std::size_t kStripBytes = std::size_t{4} << 20;

[[noreturn]] void fail_tiff_write(const std::string& path, const TiffIo& io) {
    if (io.io_errno != 0) {
        fail_write(path, system_reason(io.io_errno));
    }
    fail_write(path, library_reason(io.message));
}

// The colour layout tags of an image of `format`.
void set_colour_layout(TIFF* t, PixelFormat format) {
    if (format.is_cmyk()) {
        TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_SEPARATED);
        TIFFSetField(t, TIFFTAG_INKSET, INKSET_CMYK);
        return;
    }
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC,
                 format.colour_channels() == 1 ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_RGB);
    if (format.has_alpha()) {
        const std::uint16_t extra[1] = {EXTRASAMPLE_UNASSALPHA};
        TIFFSetField(t, TIFFTAG_EXTRASAMPLES, 1, extra);
    }
}

}  // namespace

bool tiff_needs_bigtiff(std::uint64_t bytes) {
    return bytes > kClassicTiffLimit - kTiffTagMargin;
}

std::uint32_t tiff_rows_per_strip(std::size_t row_bytes, std::size_t height) {
    std::size_t rows = row_bytes == 0 ? height : kStripBytes / row_bytes;
    rows = std::clamp<std::size_t>(rows, 1, std::max<std::size_t>(height, 1));
    return static_cast<std::uint32_t>(
        std::min<std::size_t>(rows, std::numeric_limits<std::uint32_t>::max()));
}

void write_tiff(const std::string& path, const Image& image, const WriteOptions& options,
                Progress& progress) {
    constexpr std::size_t kMax32 = std::numeric_limits<std::uint32_t>::max();
    if (image.width() > kMax32 || image.height() > kMax32) {
        fail_write(path,
                   "a TIFF file holds at most 4294967295 x 4294967295 pixels; this image is " +
                       std::to_string(image.width()) + " x " + std::to_string(image.height()));
    }
    if (options.icc_profile.size() > kMax32) {
        fail_write(path, "the ICC profile is too large for a TIFF file");
    }
    const PixelFormat format = image.format();
    const std::uint64_t bytes = std::uint64_t{image.byte_size()} + options.icc_profile.size();

    AtomicFile file(path);
    TiffIo io;
    io.fd = file.fd();
    TiffHandle tif = tiff_open(io, path.c_str(), tiff_needs_bigtiff(bytes) ? "w8" : "w");
    if (!tif) {
        fail_tiff_write(path, io);
    }
    TIFF* t = tif.get();
    const auto width = static_cast<std::uint32_t>(image.width());
    const auto height = static_cast<std::uint32_t>(image.height());
    const std::uint32_t rows_per_strip = tiff_rows_per_strip(image.row_bytes(), image.height());
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, static_cast<std::uint16_t>(format.bits));
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, static_cast<std::uint16_t>(format.channels()));
    TIFFSetField(t, TIFFTAG_SAMPLEFORMAT, SAMPLEFORMAT_UINT);
    set_colour_layout(t, format);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
    TIFFSetField(t, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, rows_per_strip);
    TIFFSetField(t, TIFFTAG_XRESOLUTION, options.xres_ppi);
    TIFFSetField(t, TIFFTAG_YRESOLUTION, options.yres_ppi);
    TIFFSetField(t, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    if (!options.icc_profile.empty()) {
        TIFFSetField(t, TIFFTAG_ICCPROFILE, static_cast<std::uint32_t>(options.icc_profile.size()),
                     options.icc_profile.data());
    }
    if (io.failed) {
        fail_tiff_write(path, io);
    }

    // Uncompressed strips in the file's own (native) byte order go to the file as they are:
    // libtiff neither copies nor changes the buffer, so the image's rows are handed over.
    tstrip_t strip = 0;
    for (std::uint32_t y = 0; y < height; y += rows_per_strip, ++strip) {
        const std::uint32_t rows = std::min(rows_per_strip, height - y);
        const auto size = static_cast<tmsize_t>(std::size_t{rows} * image.row_bytes());
        auto* data = const_cast<std::uint8_t*>(image.row(y));
        if (TIFFWriteEncodedStrip(t, strip, data, size) != size || io.failed) {
            fail_tiff_write(path, io);
        }
        progress.update(static_cast<double>(y + rows) / static_cast<double>(height));
    }
    if (TIFFFlush(t) == 0 || io.failed) {
        fail_tiff_write(path, io);
    }
    tif.reset();
    if (io.failed) {
        fail_tiff_write(path, io);
    }
    patch_tiff_resolution(file.fd(), path, tiff_rational(options.xres_ppi),
                          tiff_rational(options.yres_ppi));
    file.commit();
}

}  // namespace trelmo::codec
