// PNG decoding with libpng. Grey, grey + alpha, RGB and RGBA open as L, LA, RGB and RGBA;
// palette images as RGB, or RGBA when they carry transparency; a transparent colour key
// (tRNS) of a grey or RGB image becomes an alpha channel; 1-, 2- and 4-bit grey opens as
// 8-bit L. 16-bit files stay 16-bit, in native byte order (the file holds them big-endian).
// Rows go to the sink one at a time; interlaced files are decoded whole, pass by pass, first.
// The ICC profile comes from the iCCP chunk.
#include <sys/stat.h>

#include <bit>
#include <cerrno>
#include <cmath>

#include "base/atomic_file.h"
#include "imaging/codecs/codec_formats.h"
#include "imaging/codecs/png_trap.h"

namespace trelmo::codec {

namespace {

struct PngInput {
    std::FILE* file = nullptr;
    PngTrap* trap = nullptr;
};

void read_bytes(png_structp png, png_bytep data, size_t length) {
    auto* in = static_cast<PngInput*>(png_get_io_ptr(png));
    errno = 0;
    if (std::fread(data, 1, length, in->file) == length) {
        return;
    }
    if (std::ferror(in->file)) {
        in->trap->read_errno = errno != 0 ? errno : EIO;
        png_error(png, "read error");
    }
    in->trap->truncated = true;
    png_error(png, "unexpected end of file");
}

PixelFormat format_of(int channels, int bit_depth) {
    const ColorType colour = channels == 1   ? ColorType::L
                             : channels == 2 ? ColorType::LA
                             : channels == 3 ? ColorType::RGB
                                             : ColorType::RGBA;
    return PixelFormat{colour, bit_depth};
}

class PngDecoder {
  public:
    PngDecoder(std::FILE* file, std::string path) : path_(std::move(path)) {
        input_.file = file;
        input_.trap = &trap_;
        png_ = png_create_read_struct(PNG_LIBPNG_VER_STRING, &trap_, &png_trap_error,
                                      &png_trap_warning);
        if (png_ != nullptr) {
            info_ = png_create_info_struct(png_);
        }
        if (png_ == nullptr || info_ == nullptr) {
            png_destroy_read_struct(png_ != nullptr ? &png_ : nullptr, nullptr, nullptr);
            fail_read(path_, "not enough memory for the PNG decoder");
        }
    }
    ~PngDecoder() { png_destroy_read_struct(&png_, &info_, nullptr); }
    PngDecoder(const PngDecoder&) = delete;
    PngDecoder& operator=(const PngDecoder&) = delete;

    // Reads the chunks up to the image data.
    void read_header() {
        check(png_guarded(png_, [&] {
            png_set_user_limits(png_, kPngMaxDimension, kPngMaxDimension);
            png_set_read_fn(png_, &input_, &read_bytes);
            png_read_info(png_, info_);
        }));
    }

    ImageSize size() const {
        return ImageSize{png_get_image_width(png_, info_), png_get_image_height(png_, info_)};
    }

    void decode(RowSink& sink) {
        DecodedHeader header;
        png_charp name = nullptr;
        int compression = 0;
        png_bytep profile = nullptr;
        png_uint_32 profile_length = 0;
        int colour_type = 0;
        int bit_depth = 0;
        bool transparency = false;
        check(png_guarded(png_, [&] {
            if (png_get_iCCP(png_, info_, &name, &compression, &profile, &profile_length) == 0) {
                profile = nullptr;
                profile_length = 0;
            }
            colour_type = png_get_color_type(png_, info_);
            bit_depth = png_get_bit_depth(png_, info_);
            transparency = png_get_valid(png_, info_, PNG_INFO_tRNS) != 0;
        }));
        header.icc_profile.assign(profile, profile + profile_length);

        // The sink takes the size before libpng sets up its row buffers (which it clears), so
        // that a size that cannot be had fails here, cleanly.
        const ImageSize s = size();
        header.width = s.width;
        header.height = s.height;
        header.format = decoded_format(colour_type, bit_depth, transparency);
        (void)checked_decoded_bytes(path_, s.width, s.height, header.format);
        check_data_can_fill(s, colour_type, bit_depth);
        if (!sink.begin(header)) {
            return;
        }
        const std::size_t row_bytes = s.width * header.format.bytes_per_pixel();

        int passes = 1;
        check(png_guarded(png_, [&] {
            if (colour_type == PNG_COLOR_TYPE_PALETTE) {
                png_set_palette_to_rgb(png_);
            }
            if (transparency) {
                png_set_tRNS_to_alpha(png_);
            }
            if (colour_type == PNG_COLOR_TYPE_GRAY && bit_depth < 8) {
                png_set_expand_gray_1_2_4_to_8(png_);
            }
            if (bit_depth == 16 && std::endian::native == std::endian::little) {
                png_set_swap(png_);
            }
            passes = png_set_interlace_handling(png_);
            png_read_update_info(png_, info_);
        }));
        if (png_get_channels(png_, info_) != header.format.channels() ||
            png_get_bit_depth(png_, info_) != header.format.bits ||
            png_get_rowbytes(png_, info_) != row_bytes) {
            fail_read(path_, "the PNG file has an unsupported pixel layout");
        }
        RowBand band(sink, row_bytes);
        if (passes > 1) {
            // An interlaced file's rows are complete only after its last pass: the whole
            // image is decoded, pass by pass, before any row is handed on.
            std::uint8_t* rows = band.acquire(0, s.height);
            check(png_guarded(png_, [&] {
                for (int pass = 0; pass < passes; ++pass) {
                    for (std::size_t y = 0; y < s.height; ++y) {
                        png_read_row(png_, rows + y * row_bytes, nullptr);
                    }
                }
            }));
            band.push();
        } else {
            for (std::size_t y = 0; y < s.height; ++y) {
                std::uint8_t* row = band.acquire(y, 1);
                check(png_guarded(png_, [&] { png_read_row(png_, row, nullptr); }));
                band.push();
            }
        }
        check(png_guarded(png_, [&] { png_read_end(png_, nullptr); }));
    }

  private:
    // What the transformations of decode() make of the file's pixels.
    static PixelFormat decoded_format(int colour_type, int bit_depth, bool transparency) {
        const int alpha = transparency ? 1 : 0;
        int channels = 3 + alpha;
        switch (colour_type) {
            case PNG_COLOR_TYPE_GRAY:
                channels = 1 + alpha;
                break;
            case PNG_COLOR_TYPE_GRAY_ALPHA:
                channels = 2;
                break;
            case PNG_COLOR_TYPE_RGB_ALPHA:
                channels = 4;
                break;
            default:
                break;  // palette and RGB
        }
        return format_of(channels, bit_depth == 16 ? 16 : 8);
    }

    // Deflate packs at most about 1032 bytes into one, so a file much smaller than its rows
    // divided by that cannot hold them; refusing it here spares the allocation.
    void check_data_can_fill(ImageSize s, int colour_type, int bit_depth) const {
        struct stat st {};
        if (::fstat(fileno(input_.file), &st) != 0) {
            return;
        }
        const int samples =
            colour_type == PNG_COLOR_TYPE_GRAY || colour_type == PNG_COLOR_TYPE_PALETTE ? 1
            : colour_type == PNG_COLOR_TYPE_GRAY_ALPHA                                  ? 2
            : colour_type == PNG_COLOR_TYPE_RGB                                         ? 3
                                                                                        : 4;
        const double row_bytes =
            std::ceil(static_cast<double>(s.width) * samples * bit_depth / 8.0) + 1.0;
        const double raw_bytes = row_bytes * static_cast<double>(s.height);
        if (raw_bytes / 1100.0 > static_cast<double>(st.st_size)) {
            fail_read(path_, "the file is truncated");
        }
    }

    void check(bool ok) const {
        if (!ok) {
            fail_trapped_read(path_, trap_, "PNG");
        }
    }

    std::string path_;
    PngTrap trap_;
    PngInput input_;
    png_structp png_ = nullptr;
    png_infop info_ = nullptr;
};

}  // namespace

ImageSize probe_png(std::FILE* file, const std::string& path) {
    PngDecoder decoder(file, path);
    decoder.read_header();
    return decoder.size();
}

void read_png(std::FILE* file, const std::string& path, RowSink& sink) {
    PngDecoder decoder(file, path);
    decoder.read_header();
    decoder.decode(sink);
}

}  // namespace trelmo::codec
