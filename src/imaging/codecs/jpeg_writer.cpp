// JPEG encoding with libjpeg: quality 95, no chroma subsampling (4:4:4, so that the colours
// of neighbouring one-pixel strips do not mix), JFIF density in dots per inch (or per
// centimetre when that holds the densities more exactly), the ICC profile in APP2 markers. JPEG
// holds 8-bit L or RGB only: an alpha channel is dropped and 16-bit samples become 8-bit by (v *
// 255 + 32767) / 65535, one row at a time. The header goes out when the writer opens; scanlines
// follow as rows come.
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "base/atomic_file.h"
#include "imaging/codecs/codec_formats.h"
#include "imaging/codecs/density_fields.h"
#include "imaging/codecs/jpeg_trap.h"

namespace trelmo::codec {

namespace {

constexpr std::size_t kOutputBufferSize = 256 * 1024;
constexpr int kQuality = 95;
// The ICC marker chain: at most 255 APP2 markers of 65519 profile bytes each.
constexpr std::size_t kMaxIccBytes = std::size_t{255} * 65519;

// A libjpeg destination writing to the temporary file of an AtomicFile.
struct JpegDestination {
    jpeg_destination_mgr manager{};  // first member: libjpeg's pointer to it is a pointer to us
    AtomicFile* file = nullptr;
    JpegTrap* trap = nullptr;
    JOCTET* buffer = nullptr;
};

void flush_bytes(j_compress_ptr cinfo, std::size_t count) {
    auto* dest = reinterpret_cast<JpegDestination*>(cinfo->dest);
    bool failed = false;
    try {
        dest->file->write(dest->buffer, count);
    } catch (...) {
        dest->trap->write_failure = std::current_exception();
        failed = true;
    }
    if (failed) {
        ERREXIT(cinfo, JERR_FILE_WRITE);
    }
}

void destination_init(j_compress_ptr cinfo) {
    auto* dest = reinterpret_cast<JpegDestination*>(cinfo->dest);
    dest->manager.next_output_byte = dest->buffer;
    dest->manager.free_in_buffer = kOutputBufferSize;
}

boolean destination_empty(j_compress_ptr cinfo) {
    flush_bytes(cinfo, kOutputBufferSize);
    destination_init(cinfo);
    return TRUE;
}

void destination_term(j_compress_ptr cinfo) {
    flush_bytes(cinfo, kOutputBufferSize - cinfo->dest->free_in_buffer);
}

// One row in JPEG's 8-bit L or RGB: colour samples kept, alpha dropped, 16 bits reduced.
void to_jpeg_row(const std::uint8_t* src, std::uint8_t* dst, std::size_t width,
                 PixelFormat format) {
    const auto channels = static_cast<std::size_t>(format.channels());
    const auto colours = static_cast<std::size_t>(format.colour_channels());
    if (format.bits == 16) {
        const auto* s = reinterpret_cast<const std::uint16_t*>(src);
        for (std::size_t x = 0; x < width; ++x, s += channels, dst += colours) {
            for (std::size_t c = 0; c < colours; ++c) {
                dst[c] = static_cast<std::uint8_t>((std::uint32_t{s[c]} * 255 + 32767) / 65535);
            }
        }
        return;
    }
    for (std::size_t x = 0; x < width; ++x, src += channels, dst += colours) {
        for (std::size_t c = 0; c < colours; ++c) {
            dst[c] = src[c];
        }
    }
}

// The frame, quality, sampling and density settings.
void set_compression(jpeg_compress_struct& cinfo, std::size_t width, std::size_t height, bool grey,
                     const WriteOptions& options) {
    cinfo.image_width = static_cast<JDIMENSION>(width);
    cinfo.image_height = static_cast<JDIMENSION>(height);
    cinfo.input_components = grey ? 1 : 3;
    cinfo.in_color_space = grey ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, kQuality, TRUE);
    for (int c = 0; c < cinfo.num_components; ++c) {
        cinfo.comp_info[c].h_samp_factor = 1;
        cinfo.comp_info[c].v_samp_factor = 1;
    }
    cinfo.write_JFIF_header = TRUE;
    const JfifDensity density = jfif_density(options.xres_ppi, options.yres_ppi);
    cinfo.density_unit = density.unit;
    cinfo.X_density = density.x;
    cinfo.Y_density = density.y;
}

// The colour profile markers, when there is a profile; after jpeg_start_compress.
void write_profile(jpeg_compress_struct& cinfo, const WriteOptions& options) {
    if (!options.icc_profile.empty()) {
        jpeg_write_icc_profile(&cinfo, options.icc_profile.data(),
                               static_cast<unsigned int>(options.icc_profile.size()));
    }
}

class JpegWriter final : public ImageWriter {
  public:
    JpegWriter(const std::string& path, std::size_t width, std::size_t height, PixelFormat format,
               const WriteOptions& options)
        : ImageWriter(path, width, height, format),
          file_(path),
          grey_(format.colour_channels() == 1),
          direct_(format.bits == 8 && !format.has_alpha()),
          buffer_(kOutputBufferSize),
          row_(direct_ ? 0 : width * (grey_ ? 1u : 3u)) {
        cinfo_.err = jpeg_trap_install(trap_);
        dest_.file = &file_;
        dest_.trap = &trap_;
        dest_.buffer = buffer_.data();
        dest_.manager.init_destination = &destination_init;
        dest_.manager.empty_output_buffer = &destination_empty;
        dest_.manager.term_destination = &destination_term;
        created_ = true;
        check(jpeg_guarded(trap_, [&] {
            jpeg_create_compress(&cinfo_);
            cinfo_.dest = &dest_.manager;
            set_compression(cinfo_, width, height, grey_, options);
            jpeg_start_compress(&cinfo_, TRUE);
            write_profile(cinfo_, options);
        }));
    }
    ~JpegWriter() override {
        if (created_) {
            jpeg_destroy_compress(&cinfo_);
        }
    }

  private:
    void check(bool ok) {
        if (!ok) {
            fail_trapped_write(path(), trap_);
        }
    }

    void append_rows(const std::uint8_t* rows, std::size_t count, std::size_t stride) override {
        check(jpeg_guarded(trap_, [&] {
            for (std::size_t r = 0; r < count; ++r) {
                JSAMPROW line;
                if (direct_) {
                    // libjpeg only reads the rows it is given.
                    line = const_cast<JSAMPROW>(rows + r * stride);
                } else {
                    to_jpeg_row(rows + r * stride, row_.data(), width(), format());
                    line = row_.data();
                }
                (void)jpeg_write_scanlines(&cinfo_, &line, 1);
            }
        }));
    }

    void complete() override {
        check(jpeg_guarded(trap_, [&] { jpeg_finish_compress(&cinfo_); }));
        file_.commit();
    }

    AtomicFile file_;
    JpegTrap trap_;
    jpeg_compress_struct cinfo_{};
    JpegDestination dest_;
    bool grey_;
    bool direct_;
    bool created_ = false;
    std::vector<JOCTET> buffer_;
    std::vector<std::uint8_t> row_;
};

}  // namespace

std::unique_ptr<ImageWriter> open_jpeg_writer(const std::string& path, std::size_t width,
                                              std::size_t height, PixelFormat format,
                                              const WriteOptions& options) {
    if (width > JPEG_MAX_DIMENSION || height > JPEG_MAX_DIMENSION) {
        fail_write(path, "a JPEG file holds at most " + std::to_string(JPEG_MAX_DIMENSION) + " x " +
                             std::to_string(JPEG_MAX_DIMENSION) + " pixels; this image is " +
                             std::to_string(width) + " x " + std::to_string(height));
    }
    if (options.icc_profile.size() > kMaxIccBytes) {
        fail_write(path, "the ICC profile is too large for a JPEG file");
    }
    return std::make_unique<JpegWriter>(path, width, height, format, options);
}

}  // namespace trelmo::codec
