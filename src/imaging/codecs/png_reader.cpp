// PNG decoding with libpng. Grey, grey + alpha, RGB and RGBA open as L, LA, RGB and RGBA;
// palette images as RGB, or RGBA when they carry transparency; a transparent colour key
// (tRNS) of a grey or RGB image becomes an alpha channel; 1-, 2- and 4-bit grey opens as
// 8-bit L. 16-bit files stay 16-bit, in native byte order (the file holds them big-endian).
// Rows go to the sink one at a time; interlaced files are decoded whole, pass by pass, first,
// at the file's own bit depth, and expanded row by row as they go to the sink.
// The ICC profile comes from the iCCP chunk.
#include <sys/stat.h>

#include <array>
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <new>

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

// Rows of a PNG file as it stores them (samples of 1, 2, 4, 8 or 16 bits, 16-bit ones in
// native byte order) expanded into the decoded format as libpng's transformations make them:
// palette indices into RGB or RGBA (entries beyond the palette black, beyond the
// transparency opaque), grey of 1, 2 or 4 bits scaled to 8, a colour key into an alpha that
// is 0 where a pixel equals the key and full elsewhere.
struct PackedPngRows {
    int colour_type = PNG_COLOR_TYPE_GRAY;
    int bits = 8;
    bool transparency = false;
    std::array<std::array<std::uint8_t, 4>, 256> palette{};  // RGBA; unset entries black
    std::array<unsigned, 4> key{};                           // grey, red, green, blue

    PackedPngRows() {
        for (auto& entry : palette) {
            entry[3] = 255;
        }
    }

    void row(const std::uint8_t* src, std::uint8_t* dst, std::size_t width) const {
        const unsigned max = (1u << bits) - 1;
        const auto sample = [&](std::size_t index) -> unsigned {
            if (bits == 16) {
                std::uint16_t v;
                std::memcpy(&v, src + 2 * index, 2);
                return v;
            }
            if (bits == 8) {
                return src[index];
            }
            const std::size_t bit = index * static_cast<std::size_t>(bits);
            return (src[bit >> 3] >> (8 - bits - static_cast<int>(bit & 7))) & max;
        };
        const auto put = [&](std::size_t index, unsigned v) {
            if (bits == 16) {
                const auto w = static_cast<std::uint16_t>(v);
                std::memcpy(dst + 2 * index, &w, 2);
            } else {
                dst[index] = static_cast<std::uint8_t>(v);
            }
        };
        const unsigned full = bits == 16 ? 65535u : 255u;
        switch (colour_type) {
            case PNG_COLOR_TYPE_PALETTE: {
                const std::size_t channels = transparency ? 4 : 3;
                for (std::size_t x = 0; x < width; ++x) {
                    const auto& entry = palette[sample(x)];
                    std::memcpy(dst + x * channels, entry.data(), channels);
                }
                return;
            }
            case PNG_COLOR_TYPE_GRAY: {
                // Sub-byte grey is scaled to 8 bits; the key is compared at the file's depth.
                const unsigned scale = bits < 8 ? 255u / max : 1u;
                const unsigned key_grey = key[0] & max;
                const std::size_t channels = transparency ? 2 : 1;
                for (std::size_t x = 0; x < width; ++x) {
                    const unsigned v = sample(x);
                    const unsigned o = x * channels;
                    if (bits < 8) {
                        dst[o] = static_cast<std::uint8_t>(v * scale);
                        if (transparency) {
                            dst[o + 1] = v == key_grey ? 0 : 255;
                        }
                    } else {
                        put(o, v);
                        if (transparency) {
                            put(o + 1, v == key_grey ? 0 : full);
                        }
                    }
                }
                return;
            }
            case PNG_COLOR_TYPE_RGB: {
                if (!transparency) {
                    break;
                }
                const unsigned r = key[1] & max;
                const unsigned g = key[2] & max;
                const unsigned b = key[3] & max;
                for (std::size_t x = 0; x < width; ++x) {
                    const unsigned vr = sample(3 * x);
                    const unsigned vg = sample(3 * x + 1);
                    const unsigned vb = sample(3 * x + 2);
                    put(4 * x, vr);
                    put(4 * x + 1, vg);
                    put(4 * x + 2, vb);
                    put(4 * x + 3, vr == r && vg == g && vb == b ? 0 : full);
                }
                return;
            }
            default:
                break;
        }
        // Grey with alpha, RGB and RGBA without a key: the samples as they are.
        const std::size_t channels = colour_type == PNG_COLOR_TYPE_GRAY_ALPHA ? 2
                                     : colour_type == PNG_COLOR_TYPE_RGB      ? 3
                                                                              : 4;
        std::memcpy(dst, src, width * channels * static_cast<std::size_t>(bits / 8));
    }
};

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
        const CancelToken& cancel = sink.cancel_token();
        if (png_get_interlace_type(png_, info_) != PNG_INTERLACE_NONE) {
            decode_interlaced(sink, header, colour_type, bit_depth, transparency);
            return;
        }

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
            png_read_update_info(png_, info_);
        }));
        if (png_get_channels(png_, info_) != header.format.channels() ||
            png_get_bit_depth(png_, info_) != header.format.bits ||
            png_get_rowbytes(png_, info_) != row_bytes) {
            fail_read(path_, "the PNG file has an unsupported pixel layout");
        }
        RowBand band(sink, row_bytes);
        for (std::size_t y = 0; y < s.height; ++y) {
            cancel.check();
            std::uint8_t* row = band.acquire(y, 1);
            check(png_guarded(png_, [&] { png_read_row(png_, row, nullptr); }));
            band.push();
        }
        check(png_guarded(png_, [&] { png_read_end(png_, nullptr); }));
    }

  private:
    // An interlaced file's rows are complete only after its last pass. Its passes are decoded
    // into the image as the file stores it (a 1-bit palette image at one bit a pixel, 24
    // times smaller than its RGB rows), and each row is expanded into the decoded format only
    // as it is handed on, exactly as libpng's own expansion would make it.
    void decode_interlaced(RowSink& sink, const DecodedHeader& header, int colour_type,
                           int bit_depth, bool transparency) {
        const std::size_t width = header.width;
        const std::size_t height = header.height;
        const PackedPngRows expand = packed_rows(colour_type, bit_depth, transparency);
        int passes = 1;
        check(png_guarded(png_, [&] {
            if (bit_depth == 16 && std::endian::native == std::endian::little) {
                png_set_swap(png_);  // the sizes stay those of the file
            }
            passes = png_set_interlace_handling(png_);
            png_read_update_info(png_, info_);
        }));
        const std::size_t packed_bytes = png_get_rowbytes(png_, info_);
        const std::size_t file_channels = png_get_channels(png_, info_);
        if (packed_bytes != (width * file_channels * static_cast<std::size_t>(bit_depth) + 7) / 8 ||
            packed_bytes == 0) {
            fail_read(path_, "the PNG file has an unsupported pixel layout");
        }
        if (packed_bytes > std::numeric_limits<std::size_t>::max() / height) {
            throw std::bad_alloc();
        }
        // Cleared memory: the passes set their pixels' bits within shared bytes.
        const std::unique_ptr<std::uint8_t[], decltype(&std::free)> packed(
            static_cast<std::uint8_t*>(std::calloc(height, packed_bytes)), &std::free);
        if (!packed) {
            throw std::bad_alloc();
        }
        const CancelToken& cancel = sink.cancel_token();
        const double pass_rows = static_cast<double>(passes) * static_cast<double>(height);
        for (int pass = 0; pass < passes; ++pass) {
            sink.decoding(static_cast<double>(pass) * static_cast<double>(height) / pass_rows);
            for (std::size_t y = 0; y < height; ++y) {
                if (y % 256 == 255) {
                    sink.decoding((static_cast<double>(pass) * static_cast<double>(height) +
                                   static_cast<double>(y)) /
                                  pass_rows);
                }
                cancel.check();
                std::uint8_t* row = packed.get() + y * packed_bytes;
                check(png_guarded(png_, [&] { png_read_row(png_, row, nullptr); }));
            }
        }
        check(png_guarded(png_, [&] { png_read_end(png_, nullptr); }));
        RowBand band(sink, width * header.format.bytes_per_pixel());
        for (std::size_t y = 0; y < height; ++y) {
            cancel.check();
            std::uint8_t* out = band.acquire(y, 1);
            expand.row(packed.get() + y * packed_bytes, out, width);
            band.push();
        }
    }

    // The palette and the transparency of the file, for expanding its packed rows.
    PackedPngRows packed_rows(int colour_type, int bit_depth, bool transparency) {
        PackedPngRows p;
        p.colour_type = colour_type;
        p.bits = bit_depth;
        p.transparency = transparency;
        check(png_guarded(png_, [&] {
            png_colorp palette = nullptr;
            int entries = 0;
            if (colour_type == PNG_COLOR_TYPE_PALETTE &&
                png_get_PLTE(png_, info_, &palette, &entries) != 0) {
                for (int i = 0; i < entries && i < 256; ++i) {
                    p.palette[static_cast<std::size_t>(i)] = {palette[i].red, palette[i].green,
                                                              palette[i].blue, 255};
                }
            }
            png_bytep alpha = nullptr;
            int alphas = 0;
            png_color_16p key = nullptr;
            if (transparency && png_get_tRNS(png_, info_, &alpha, &alphas, &key) != 0) {
                if (colour_type == PNG_COLOR_TYPE_PALETTE && alpha != nullptr) {
                    for (int i = 0; i < alphas && i < 256; ++i) {
                        p.palette[static_cast<std::size_t>(i)][3] = alpha[i];
                    }
                } else if (key != nullptr) {
                    p.key = {key->gray, key->red, key->green, key->blue};
                }
            }
        }));
        return p;
    }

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
