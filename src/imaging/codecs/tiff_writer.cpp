// TIFF encoding with libtiff: uncompressed, contiguous samples, grey or RGB photometric with
// an unassociated alpha extra sample for LA and RGBA, CMYK as separated inks (InkSet CMYK),
// 8 or 16 bits in native byte order, XResolution and YResolution in pixels per inch as the
// exact rationals of the densities, the ICC profile when there is one.
// Rows are gathered into strips of about 4 MiB, written in order through the AtomicFile's
// descriptor as each fills (straight from the caller's rows when a band covers a whole
// strip); the disk's writeback of each strip starts at once. A file that would pass 4 GiB
// is written as BigTIFF.
#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "base/atomic_file.h"
#include "imaging/codecs/codec_formats.h"
#include "imaging/codecs/tiff_io.h"
#include "imaging/codecs/tiff_resolution.h"

namespace trelmo::codec {

namespace {

constexpr std::uint64_t kClassicTiffLimit = std::uint64_t{4} << 30;  // 32-bit offsets
constexpr std::uint64_t kTiffTagMargin = std::uint64_t{64} << 20;    // directory, strip tables
constexpr std::size_t kStripBytes = std::size_t{4} << 20;
constexpr std::size_t kMax32 = std::numeric_limits<std::uint32_t>::max();

[[noreturn]] void fail_tiff_write(const std::string& path, const TiffIo& io) {
    if (io.io_errno != 0) {
        fail_write(path, system_reason(io.io_errno));
    }
    fail_write(path, library_reason(io.message));
}

void check_tiff_limits(const std::string& path, std::size_t width, std::size_t height,
                       const WriteOptions& options) {
    if (width > kMax32 || height > kMax32) {
        fail_write(path,
                   "a TIFF file holds at most 4294967295 x 4294967295 pixels; this image is " +
                       std::to_string(width) + " x " + std::to_string(height));
    }
    if (options.icc_profile.size() > kMax32) {
        fail_write(path, "the ICC profile is too large for a TIFF file");
    }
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

// The layout tags: size, samples, photometric, strips.
void set_layout_tags(TIFF* t, std::size_t width, std::size_t height, PixelFormat format,
                     std::uint32_t rows_per_strip) {
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, static_cast<std::uint32_t>(width));
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, static_cast<std::uint32_t>(height));
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, static_cast<std::uint16_t>(format.bits));
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, static_cast<std::uint16_t>(format.channels()));
    TIFFSetField(t, TIFFTAG_SAMPLEFORMAT, SAMPLEFORMAT_UINT);
    set_colour_layout(t, format);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
    TIFFSetField(t, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, rows_per_strip);
}

// The resolution tags: pixels per inch (libtiff writes floats; the exact rationals are patched
// in once the file is complete).
void set_resolution_tags(TIFF* t, const WriteOptions& options) {
    TIFFSetField(t, TIFFTAG_XRESOLUTION, options.xres_ppi);
    TIFFSetField(t, TIFFTAG_YRESOLUTION, options.yres_ppi);
    TIFFSetField(t, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
}

// The colour profile, when there is one.
void set_profile_tag(TIFF* t, const WriteOptions& options) {
    if (!options.icc_profile.empty()) {
        TIFFSetField(t, TIFFTAG_ICCPROFILE, static_cast<std::uint32_t>(options.icc_profile.size()),
                     options.icc_profile.data());
    }
}

class TiffWriter final : public ImageWriter {
  public:
    TiffWriter(const std::string& path, std::size_t width, std::size_t height, PixelFormat format,
               const WriteOptions& options)
        : ImageWriter(path, width, height, format),
          file_(path),
          xres_(tiff_rational(options.xres_ppi)),
          yres_(tiff_rational(options.yres_ppi)) {
        const std::uint64_t bytes =
            std::uint64_t{row_bytes()} * height + options.icc_profile.size();
        io_.fd = file_.fd();
        tif_ = tiff_open(io_, path.c_str(), tiff_needs_bigtiff(bytes) ? "w8" : "w");
        if (!tif_) {
            fail_tiff_write(path, io_);
        }
        rows_per_strip_ = tiff_rows_per_strip(row_bytes(), height);
        set_layout_tags(tif_.get(), width, height, format, rows_per_strip_);
        set_resolution_tags(tif_.get(), options);
        set_profile_tag(tif_.get(), options);
        if (io_.failed) {
            fail_tiff_write(path, io_);
        }
    }

  private:
    void append_rows(const std::uint8_t* rows, std::size_t count, std::size_t stride) override {
        const std::size_t rb = row_bytes();
        while (count > 0) {
            const std::size_t strip_rows = std::min<std::size_t>(rows_per_strip_, height() - y0());
            if (pending_ == 0 && count >= strip_rows && stride == rb) {
                // A whole strip in the caller's contiguous rows goes out as it is.
                write_strip(rows, strip_rows);
                rows += strip_rows * stride;
                count -= strip_rows;
                continue;
            }
            if (buffer_.empty()) {
                buffer_.resize(std::size_t{rows_per_strip_} * rb);
            }
            const std::size_t take = std::min(count, strip_rows - pending_);
            for (std::size_t r = 0; r < take; ++r) {
                std::memcpy(buffer_.data() + (pending_ + r) * rb, rows + r * stride, rb);
            }
            pending_ += take;
            rows += take * stride;
            count -= take;
            if (pending_ == strip_rows) {
                write_strip(buffer_.data(), strip_rows);
                pending_ = 0;
            }
        }
    }

    // The first row of the strip being written.
    std::size_t y0() const { return std::size_t{strip_} * rows_per_strip_; }

    void write_strip(const std::uint8_t* data, std::size_t rows) {
        // Uncompressed strips in the file's own (native) byte order go to the file as they
        // are: libtiff neither copies nor changes the buffer.
        const auto size = static_cast<tmsize_t>(rows * row_bytes());
        if (TIFFWriteEncodedStrip(tif_.get(), strip_, const_cast<std::uint8_t*>(data), size) !=
                size ||
            io_.failed) {
            fail_tiff_write(path(), io_);
        }
        ++strip_;
        file_.start_writeback(io_.offset);
    }

    void complete() override {
        if (TIFFFlush(tif_.get()) == 0 || io_.failed) {
            fail_tiff_write(path(), io_);
        }
        tif_.reset();
        if (io_.failed) {
            fail_tiff_write(path(), io_);
        }
        patch_tiff_resolution(file_.fd(), path(), xres_, yres_);
        file_.commit();
    }

    AtomicFile file_;
    TiffRational xres_;
    TiffRational yres_;
    TiffIo io_;
    TiffHandle tif_;
    std::uint32_t rows_per_strip_ = 1;
    tstrip_t strip_ = 0;
    std::vector<std::uint8_t> buffer_;
    std::size_t pending_ = 0;  // rows gathered in buffer_ for the current strip
};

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

std::unique_ptr<ImageWriter> open_tiff_writer(const std::string& path, std::size_t width,
                                              std::size_t height, PixelFormat format,
                                              const WriteOptions& options) {
    check_tiff_limits(path, width, height, options);
    return std::make_unique<TiffWriter>(path, width, height, format, options);
}

}  // namespace trelmo::codec
