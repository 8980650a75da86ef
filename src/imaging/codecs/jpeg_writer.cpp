// JPEG encoding with libjpeg: quality 95, no chroma subsampling (4:4:4, so that the colours
// of neighbouring one-pixel strips do not mix), JFIF density in dots per inch (or per
// centimetre when that holds the densities more exactly), the ICC profile in APP2 markers. JPEG
// holds 8-bit L or RGB only: an alpha channel is dropped and 16-bit samples become 8-bit by (v *
// 255 + 32767) / 65535, one row at a time.
#include <cmath>
#include <cstring>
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

}  // namespace

void write_jpeg(const std::string& path, const Image& image, const WriteOptions& options,
                Progress& progress) {
    if (image.width() > JPEG_MAX_DIMENSION || image.height() > JPEG_MAX_DIMENSION) {
        fail_write(path, "a JPEG file holds at most " + std::to_string(JPEG_MAX_DIMENSION) + " x " +
                             std::to_string(JPEG_MAX_DIMENSION) + " pixels; this image is " +
                             std::to_string(image.width()) + " x " +
                             std::to_string(image.height()));
    }
    if (options.icc_profile.size() > kMaxIccBytes) {
        fail_write(path, "the ICC profile is too large for a JPEG file");
    }
    const PixelFormat format = image.format();
    const bool grey = format.colour_channels() == 1;
    const bool direct = format.bits == 8 && !format.has_alpha();

    AtomicFile file(path);
    JpegTrap trap;
    jpeg_compress_struct cinfo{};
    cinfo.err = jpeg_trap_install(trap);
    struct Destroy {
        jpeg_compress_struct* c;
        ~Destroy() { jpeg_destroy_compress(c); }
    } destroy{&cinfo};
    std::vector<JOCTET> buffer(kOutputBufferSize);
    JpegDestination dest;
    dest.file = &file;
    dest.trap = &trap;
    dest.buffer = buffer.data();
    dest.manager.init_destination = &destination_init;
    dest.manager.empty_output_buffer = &destination_empty;
    dest.manager.term_destination = &destination_term;
    std::vector<std::uint8_t> row(direct ? 0 : image.width() * (grey ? 1u : 3u));

    const auto check = [&](bool ok) {
        if (ok) {
            return;
        }
        if (trap.write_failure) {
            std::rethrow_exception(trap.write_failure);
        }
        fail_write(path, library_reason(trap.message));
    };
    check(jpeg_guarded(trap, [&] {
        jpeg_create_compress(&cinfo);
        cinfo.dest = &dest.manager;
        cinfo.image_width = static_cast<JDIMENSION>(image.width());
        cinfo.image_height = static_cast<JDIMENSION>(image.height());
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
        jpeg_start_compress(&cinfo, TRUE);
        if (!options.icc_profile.empty()) {
            jpeg_write_icc_profile(&cinfo, options.icc_profile.data(),
                                   static_cast<unsigned int>(options.icc_profile.size()));
        }
    }));
    check(jpeg_guarded(trap, [&] {
        for (std::size_t y = 0; y < image.height(); ++y) {
            JSAMPROW r;
            if (direct) {
                // libjpeg only reads the rows it is given.
                r = const_cast<JSAMPROW>(image.row(y));
            } else {
                to_jpeg_row(image.row(y), row.data(), image.width(), format);
                r = row.data();
            }
            (void)jpeg_write_scanlines(&cinfo, &r, 1);
            progress.update(static_cast<double>(y + 1) / static_cast<double>(image.height()));
        }
        jpeg_finish_compress(&cinfo);
    }));
    file.commit();
}

}  // namespace trelmo::codec
