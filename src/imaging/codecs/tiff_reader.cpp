// TIFF decoding with libtiff, first directory only. Grey (black or white is zero), RGB,
// palette and separated CMYK files with 1, 2, 4, 8 or 16 bits per sample, in strips or
// tiles, contiguous or in separate planes, with any compression libtiff decodes, open as L,
// LA, RGB, RGBA or CMYK: palette as RGB, sub-byte samples as 8-bit, 16-bit samples stay
// 16-bit; an alpha extra sample of grey or RGB is kept (associated alpha is divided out),
// other extra samples are dropped. JPEG-compressed
// YCbCr is decoded to RGB by libtiff. Anything else that libtiff's RGBA interface handles
// (CMYK, CIE L*a*b*, subsampled YCbCr, ...) opens through it as 8-bit RGB or RGBA.
//
// Rows go to the sink as they are decoded: a row at a time from contiguous strips (a strip at
// a time straight into memory the sink lends, when the file's rows are the decoded rows), a
// strip at a time from separate planes, a row of tiles at a time from tiles. The
// strip and tile positions (and for uncompressed data, its size) are checked against the
// file's size before the image is allocated, so a truncated file is reported as such
// instead of after a huge allocation.
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <vector>

#include "base/atomic_file.h"
#include "imaging/codecs/codec_formats.h"
#include "imaging/codecs/tiff_io.h"

namespace trelmo::codec {

namespace {

// Tiles up to this size are accepted whatever the image's size.
constexpr std::uint64_t kCommonTileLimit = 4096;

// Strips up to this many decoded bytes are read whole into a band of the reader's own.
constexpr std::uint64_t kStripBandBytes = std::uint64_t{4} << 20;

[[noreturn]] void fail_tiff(const std::string& path, const TiffIo& io) {
    if (io.io_errno != 0) {
        fail_read(path, system_reason(io.io_errno));
    }
    if (io.hit_eof) {
        fail_read(path, "the file is truncated");
    }
    fail_read(path, "the TIFF data is damaged or unsupported (" + library_reason(io.message) + ")");
}

// How the samples of the file become the pixels of the image.
struct Plan {
    bool direct_ok = false;  // supported by the sample-by-sample path below
    PixelFormat format;
    int bits = 8;           // bits per file sample: 1, 2, 4, 8 or 16
    int spp = 1;            // samples per pixel in the file
    bool separate = false;  // one plane per sample
    bool palette = false;   // sample 0 indexes the colour map
    bool premultiplied = false;
    bool lab = false;                    // CIE L*a*b* (the colour channels hold L, a, b)
    bool signed_ab = false;              // a and b as signed numbers (CIELab), not offset (ICCLab)
    std::vector<int> channel_of_sample;  // output channel of each file sample, or -1
    // For samples of at most 8 bits: the 8-bit output value of each file value, per file
    // sample (grey inverted for white-is-zero files, sub-byte values scaled to 0 ... 255).
    std::vector<std::array<std::uint8_t, 256>> lut;
    bool invert_grey = false;                              // white-is-zero, for 16-bit samples
    std::array<std::vector<std::uint16_t>, 3> colour_map;  // palette: output value per index
};

struct Layout {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint16_t spp = 1;
    std::uint16_t bits = 1;
    std::uint16_t photometric = PHOTOMETRIC_MINISBLACK;
    bool has_photometric = false;
    std::uint16_t planar = PLANARCONFIG_CONTIG;
    std::uint16_t sample_format = SAMPLEFORMAT_UINT;
    std::uint16_t compression = COMPRESSION_NONE;
    std::uint16_t extra_count = 0;
    const std::uint16_t* extra = nullptr;
    std::uint16_t inkset = INKSET_CMYK;
    std::uint16_t orientation = ORIENTATION_TOPLEFT;
    bool tiled = false;
};

Layout read_layout(TIFF* tif) {
    Layout l;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &l.width);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &l.height);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &l.spp);
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &l.bits);
    l.has_photometric = TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &l.photometric) != 0;
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &l.planar);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLEFORMAT, &l.sample_format);
    TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &l.compression);
    TIFFGetFieldDefaulted(tif, TIFFTAG_EXTRASAMPLES, &l.extra_count, &l.extra);
    TIFFGetFieldDefaulted(tif, TIFFTAG_INKSET, &l.inkset);
    TIFFGetFieldDefaulted(tif, TIFFTAG_ORIENTATION, &l.orientation);
    l.tiled = TIFFIsTiled(tif) != 0;
    return l;
}

bool is_alpha(std::uint16_t extra) {
    return extra == EXTRASAMPLE_ASSOCALPHA || extra == EXTRASAMPLE_UNASSALPHA;
}

// The colour map as output values: 16-bit entries for 16-bit indices, else 8-bit ones.
// Some writers store 8-bit entries in the 16-bit fields; as libtiff does for 8-bit output,
// a map whose entries all fit in 8 bits is taken as such.
void load_colour_map(TIFF* tif, Plan& plan) {
    std::uint16_t* maps[3] = {nullptr, nullptr, nullptr};
    if (TIFFGetField(tif, TIFFTAG_COLORMAP, &maps[0], &maps[1], &maps[2]) == 0) {
        plan.direct_ok = false;  // the RGBA interface gives the proper message
        return;
    }
    const std::size_t entries = std::size_t{1} << plan.bits;
    bool eight_bit_map = plan.bits != 16;
    for (const std::uint16_t* m : maps) {
        for (std::size_t i = 0; i < entries; ++i) {
            eight_bit_map = eight_bit_map && m[i] < 256;
        }
    }
    for (std::size_t c = 0; c < 3; ++c) {
        plan.colour_map[c].resize(entries);
        for (std::size_t i = 0; i < entries; ++i) {
            const std::uint16_t v = maps[c][i];
            plan.colour_map[c][i] =
                plan.bits == 16 || eight_bit_map ? v : static_cast<std::uint16_t>(v >> 8);
        }
    }
}

Plan make_plan(TIFF* tif, Layout& l) {
    Plan plan;
    if (l.compression == COMPRESSION_JPEG && l.photometric == PHOTOMETRIC_YCBCR) {
        // libtiff's JPEG codec converts to RGB itself.
        TIFFSetField(tif, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
        l.photometric = PHOTOMETRIC_RGB;
    }
    const bool known_bits =
        l.bits == 1 || l.bits == 2 || l.bits == 4 || l.bits == 8 || l.bits == 16;
    const bool unsigned_samples =
        l.sample_format == SAMPLEFORMAT_UINT || l.sample_format == SAMPLEFORMAT_VOID;
    int colours = 0;
    switch (l.photometric) {
        case PHOTOMETRIC_MINISBLACK:
        case PHOTOMETRIC_MINISWHITE:
        case PHOTOMETRIC_PALETTE:
            colours = 1;
            break;
        case PHOTOMETRIC_RGB:
            colours = 3;
            break;
        case PHOTOMETRIC_SEPARATED:
            colours = l.inkset == INKSET_CMYK ? 4 : 0;
            break;
        case PHOTOMETRIC_CIELAB:
            colours = l.bits == 8 || l.bits == 16 ? 3 : 0;
            break;
        case PHOTOMETRIC_ICCLAB:
            colours = l.bits == 8 ? 3 : 0;  // 16-bit ICCLab uses another L scale
            break;
        default:
            colours = 0;
            break;
    }
    if (!l.has_photometric || !known_bits || !unsigned_samples || colours == 0 || l.spp < colours) {
        return plan;
    }
    plan.direct_ok = true;
    plan.lab = l.photometric == PHOTOMETRIC_CIELAB || l.photometric == PHOTOMETRIC_ICCLAB;
    plan.signed_ab = l.photometric == PHOTOMETRIC_CIELAB;
    plan.bits = l.bits;
    plan.spp = l.spp;
    plan.separate = l.planar == PLANARCONFIG_SEPARATE && l.spp > 1;
    plan.palette = l.photometric == PHOTOMETRIC_PALETTE;
    // CMYK has no alpha format: its extra samples are dropped.
    const bool alpha = colours < 4 && l.spp > colours && l.extra_count > 0 && is_alpha(l.extra[0]);
    plan.premultiplied = alpha && l.extra[0] == EXTRASAMPLE_ASSOCALPHA;
    const int out_colours = plan.palette ? 3 : colours;
    const ColorType type = out_colours == 4   ? ColorType::CMYK
                           : out_colours == 1 ? (alpha ? ColorType::LA : ColorType::L)
                                              : (alpha ? ColorType::RGBA : ColorType::RGB);
    plan.format = PixelFormat{type, l.bits == 16 ? 16 : 8};
    plan.channel_of_sample.assign(l.spp, -1);
    for (int s = 0; s < colours; ++s) {
        plan.channel_of_sample[static_cast<std::size_t>(s)] = s;
    }
    if (alpha) {
        plan.channel_of_sample[static_cast<std::size_t>(colours)] = out_colours;
    }
    plan.invert_grey = l.photometric == PHOTOMETRIC_MINISWHITE;
    if (plan.palette) {
        load_colour_map(tif, plan);
    }
    if (plan.bits <= 8) {
        const unsigned max = (1u << plan.bits) - 1;
        plan.lut.resize(l.spp);
        for (std::size_t s = 0; s < l.spp; ++s) {
            for (unsigned v = 0; v <= max; ++v) {
                const unsigned w = (plan.invert_grey && s == 0) ? max - v : v;
                plan.lut[s][v] = static_cast<std::uint8_t>(w * 255 / max);
            }
        }
    }
    return plan;
}

// True when the file's rows are exactly the image's rows: decoded in place.
bool rows_are_image_rows(const Plan& plan, const Layout& l) {
    return !l.tiled && !plan.separate && !plan.palette && !plan.invert_grey &&
           (plan.bits == 8 || plan.bits == 16) && plan.spp == plan.format.channels();
}

// A working buffer whose bytes are not cleared: memory is only taken as data is decoded.
// malloc rather than new: a size that cannot be had is a null pointer to report, not an
// abort under memory checkers.
struct FreeBuffer {
    void operator()(void* p) const { std::free(p); }
};
template <typename T>
using Buffer = std::unique_ptr<T[], FreeBuffer>;

template <typename T>
Buffer<T> uninitialised(std::size_t count) {
    if (count > std::numeric_limits<std::size_t>::max() / sizeof(T)) {
        throw std::bad_alloc();
    }
    Buffer<T> buffer(static_cast<T*>(std::malloc(count * sizeof(T))));
    if (!buffer) {
        throw std::bad_alloc();
    }
    return buffer;
}

template <int Bits>
unsigned sample_at(const std::uint8_t* src, std::size_t index) {
    if constexpr (Bits == 16) {
        std::uint16_t v;
        std::memcpy(&v, src + 2 * index, 2);
        return v;
    } else if constexpr (Bits == 8) {
        return src[index];
    } else {
        const std::size_t bit = index * Bits;
        return (src[bit >> 3] >> (8 - Bits - (bit & 7))) & ((1u << Bits) - 1);
    }
}

// Writes `count` pixels of one decoded row (strip row or tile row) into the image row at
// pixel `x0`. For separate planes the buffer holds the samples of file sample `plane` only.
template <int Bits>
void convert_row(const Plan& plan, const std::uint8_t* src, int plane, std::size_t x0,
                 std::size_t count, std::uint8_t* dst_row) {
    const auto out_channels = static_cast<std::size_t>(plan.format.channels());
    const std::size_t buffer_spp = plan.separate ? 1 : static_cast<std::size_t>(plan.spp);
    for (std::size_t b = 0; b < buffer_spp; ++b) {
        const std::size_t s = plan.separate ? static_cast<std::size_t>(plane) : b;
        const int channel = plan.channel_of_sample[s];
        if (channel < 0) {
            continue;
        }
        const auto ch = static_cast<std::size_t>(channel);
        if constexpr (Bits == 16) {
            auto* dst = reinterpret_cast<std::uint16_t*>(dst_row) + x0 * out_channels;
            if (plan.palette && s == 0) {
                for (std::size_t i = 0; i < count; ++i) {
                    const unsigned v = sample_at<Bits>(src, i * buffer_spp + b);
                    for (std::size_t c = 0; c < 3; ++c) {
                        dst[i * out_channels + c] = plan.colour_map[c][v];
                    }
                }
            } else {
                const bool invert = plan.invert_grey && s == 0;
                for (std::size_t i = 0; i < count; ++i) {
                    const unsigned v = sample_at<Bits>(src, i * buffer_spp + b);
                    dst[i * out_channels + ch] = static_cast<std::uint16_t>(invert ? 65535 - v : v);
                }
            }
        } else {
            std::uint8_t* dst = dst_row + x0 * out_channels;
            if (plan.palette && s == 0) {
                for (std::size_t i = 0; i < count; ++i) {
                    const unsigned v = sample_at<Bits>(src, i * buffer_spp + b);
                    for (std::size_t c = 0; c < 3; ++c) {
                        dst[i * out_channels + c] =
                            static_cast<std::uint8_t>(plan.colour_map[c][v]);
                    }
                }
            } else {
                const std::array<std::uint8_t, 256>& lut = plan.lut[s];
                for (std::size_t i = 0; i < count; ++i) {
                    dst[i * out_channels + ch] = lut[sample_at<Bits>(src, i * buffer_spp + b)];
                }
            }
        }
    }
}

using RowConverter = void (*)(const Plan&, const std::uint8_t*, int, std::size_t, std::size_t,
                              std::uint8_t*);

RowConverter converter_for(int bits) {
    switch (bits) {
        case 1:
            return &convert_row<1>;
        case 2:
            return &convert_row<2>;
        case 4:
            return &convert_row<4>;
        case 8:
            return &convert_row<8>;
        default:
            return &convert_row<16>;
    }
}

// Colour divided by alpha, for files whose colour is premultiplied.
template <typename T>
void unpremultiply_row(T* px, std::size_t width, std::size_t channels, std::uint64_t max) {
    const std::size_t a = channels - 1;
    for (std::size_t x = 0; x < width; ++x, px += channels) {
        const std::uint64_t alpha = px[a];
        if (alpha == 0 || alpha == max) {
            continue;
        }
        for (std::size_t c = 0; c < a; ++c) {
            const std::uint64_t v = (px[c] * max + alpha / 2) / alpha;
            px[c] = static_cast<T>(std::min(v, max));
        }
    }
}

// CIELab's signed a and b in LittleCMS's offset encoding (colour_management.h): 8 bits
// a + 128; 16 bits (a / 256 + 128) * 257, rounded and kept within 16 bits. Over `count`
// rows of `width` pixels laid one after another.
void lab_to_offset_encoding(std::uint8_t* rows, std::size_t count, std::size_t width,
                            PixelFormat format) {
    const auto channels = static_cast<std::size_t>(format.channels());
    const std::size_t row_bytes = width * format.bytes_per_pixel();
    for (std::size_t y = 0; y < count; ++y) {
        std::uint8_t* row = rows + y * row_bytes;
        if (format.bits == 16) {
            auto* px = reinterpret_cast<std::uint16_t*>(row);
            for (std::size_t x = 0; x < width; ++x, px += channels) {
                for (std::size_t c = 1; c < 3; ++c) {
                    const std::int32_t n = static_cast<std::int16_t>(px[c]) * 257 + 128;
                    const std::int32_t q = n >= 0 ? n / 256 : -((-n + 255) / 256);  // floor
                    px[c] = static_cast<std::uint16_t>(std::clamp(q + 32896, 0, 65535));
                }
            }
        } else {
            std::uint8_t* px = row;
            for (std::size_t x = 0; x < width; ++x, px += channels) {
                px[1] = static_cast<std::uint8_t>(px[1] ^ 0x80);
                px[2] = static_cast<std::uint8_t>(px[2] ^ 0x80);
            }
        }
    }
}

// Unpremultiplies `count` rows of `width` pixels laid one after another.
void unpremultiply(std::uint8_t* rows, std::size_t count, std::size_t width, PixelFormat format) {
    const auto channels = static_cast<std::size_t>(format.channels());
    const std::size_t row_bytes = width * format.bytes_per_pixel();
    for (std::size_t y = 0; y < count; ++y) {
        std::uint8_t* row = rows + y * row_bytes;
        if (format.bits == 16) {
            unpremultiply_row(reinterpret_cast<std::uint16_t*>(row), width, channels, 65535);
        } else {
            unpremultiply_row(row, width, channels, 255);
        }
    }
}

class TiffDecoder {
  public:
    TiffDecoder(std::FILE* file, std::string path) : path_(std::move(path)) {
        io_.fd = fileno(file);
        tif_ = tiff_open(io_, path_.c_str(), "rm");
        if (!tif_) {
            fail_tiff(path_, io_);
        }
        layout_ = read_layout(tif_.get());
    }

    ImageSize size() const { return ImageSize{layout_.width, layout_.height, layout_.orientation}; }

    void decode(RowSink& sink) {
        check_compression_is_decoded();
        DecodedHeader header;
        header.icc_profile = icc_profile();
        check_tiles_fit_the_image();
        check_data_is_in_file();
        Plan plan = make_plan(tif_.get(), layout_);
        io_.warnings_are_errors = true;
        header.width = layout_.width;
        header.height = layout_.height;
        header.orientation = layout_.orientation;
        if (plan.direct_ok) {
            header.format = plan.format;
            header.lab = plan.lab;
            (void)checked_decoded_bytes(path_, header.width, header.height, header.format);
            if (!sink.begin(header)) {
                return;
            }
            RowBand band(sink, header.width * header.format.bytes_per_pixel());
            if (rows_are_image_rows(plan, layout_)) {
                decode_in_place(plan, band, sink);
            } else if (layout_.tiled) {
                decode_tiles(plan, band, sink.cancel_token());
            } else {
                decode_strips(plan, band, sink.cancel_token());
            }
        } else if (!decode_rgba(header, sink)) {
            return;
        }
        // Data the file's own tables point to lies past its end, even if every pixel came
        // out (libtiff ignores a cut-off link to a next directory, for one).
        if (io_.hit_eof) {
            fail_read(path_, "the file is truncated");
        }
    }

  private:
    std::vector<std::uint8_t> icc_profile() {
        std::uint32_t length = 0;
        const std::uint8_t* data = nullptr;
        if (TIFFGetField(tif_.get(), TIFFTAG_ICCPROFILE, &length, &data) == 0 || data == nullptr) {
            return {};
        }
        return std::vector<std::uint8_t>(data, data + length);
    }

    // A compression that this libtiff cannot decode is refused at the header, before any strip
    // is read: the strip would otherwise be taken in at its full claimed size first.
    void check_compression_is_decoded() const {
        if (TIFFIsCODECConfigured(layout_.compression) == 0) {
            const TIFFCodec* codec = TIFFFindCODEC(layout_.compression);
            fail_read(path_, "the TIFF compression " +
                                 (codec != nullptr ? std::string(codec->name)
                                                   : std::to_string(layout_.compression)) +
                                 " is not supported");
        }
    }

    // Every strip or tile must lie inside the file.
    void check_data_is_in_file() {
        struct stat st {};
        if (::fstat(io_.fd, &st) != 0) {
            fail_read(path_, system_reason(errno));
        }
        const auto size = static_cast<std::uint64_t>(st.st_size);
        const std::uint32_t count =
            layout_.tiled ? TIFFNumberOfTiles(tif_.get()) : TIFFNumberOfStrips(tif_.get());
        if (count == 0) {
            fail_read(path_, "the TIFF data is damaged or unsupported (no image data)");
        }
        std::uint64_t data_bytes = 0;
        for (std::uint32_t i = 0; i < count; ++i) {
            int error = 0;
            const std::uint64_t offset = TIFFGetStrileOffsetWithErr(tif_.get(), i, &error);
            const std::uint64_t bytes = TIFFGetStrileByteCountWithErr(tif_.get(), i, &error);
            if (error != 0) {
                fail_tiff(path_, io_);
            }
            if (bytes != 0 && (offset > size || bytes > size - offset)) {
                fail_read(path_, "the file is truncated");
            }
            data_bytes += bytes;
        }
        // Uncompressed pixels take their full size in the file (tiles are stored whole). The
        // margin only covers rounding in subsampled layouts.
        const double planes = layout_.planar == PLANARCONFIG_SEPARATE ? layout_.spp : 1;
        const double needed =
            layout_.tiled
                ? static_cast<double>(TIFFTileSize64(tif_.get())) * count
                : static_cast<double>(TIFFScanlineSize64(tif_.get())) * layout_.height * planes;
        if (layout_.compression == COMPRESSION_NONE) {
            if (needed > static_cast<double>(size) * 1.01 + 65536.0) {
                fail_read(path_, "the file is truncated");
            }
            return;
        }
        // Compressions with a bound on how far they pack: deflate at most about 1032 bytes
        // into one, LZW one code of at least 9 bits for at most 4096 bytes, PackBits a run of
        // 128 bytes into 2. Data that claims more than its bytes can unpack to is refused
        // before anything is decoded. CCITT and JPEG have no such bound.
        const double ratio = ratio_bound(layout_.compression);
        if (ratio > 0 && needed > ratio * static_cast<double>(data_bytes) + 4096.0 * count) {
            fail_read(path_, "the file is damaged or claims more than it holds (" +
                                 std::to_string(layout_.width) + " x " +
                                 std::to_string(layout_.height) + " pixels from " +
                                 std::to_string(data_bytes) + " bytes of " +
                                 compression_name(layout_.compression) + " data)");
        }
    }

    static double ratio_bound(std::uint16_t compression) {
        switch (compression) {
            case COMPRESSION_ADOBE_DEFLATE:
            case COMPRESSION_DEFLATE:
                return 1100.0;
            case COMPRESSION_LZW:
                return 4096.0 * 8.0 / 9.0;
            case COMPRESSION_PACKBITS:
                return 64.0;
            default:
                return 0.0;
        }
    }

    static const char* compression_name(std::uint16_t compression) {
        switch (compression) {
            case COMPRESSION_LZW:
                return "LZW";
            case COMPRESSION_PACKBITS:
                return "PackBits";
            default:
                return "deflate";
        }
    }

    // A tile wider or taller than the whole image (rounded up to the 16-pixel grain of tile
    // sizes) serves no purpose; beyond the common sizes it only makes libtiff clear buffers
    // of gigabytes for a few pixels. Such files are refused.
    void check_tiles_fit_the_image() const {
        if (!layout_.tiled) {
            return;
        }
        std::uint32_t tw = 0;
        std::uint32_t th = 0;
        TIFFGetField(tif_.get(), TIFFTAG_TILEWIDTH, &tw);
        TIFFGetField(tif_.get(), TIFFTAG_TILELENGTH, &th);
        const auto oversized = [](std::uint64_t tile, std::uint64_t extent) {
            return tile > kCommonTileLimit && tile > (extent + 15) / 16 * 16;
        };
        if (oversized(tw, layout_.width) || oversized(th, layout_.height)) {
            fail_read(path_, "the TIFF data is damaged or unsupported (tiles of " +
                                 std::to_string(tw) + " x " + std::to_string(th) +
                                 " pixels for an image of " + std::to_string(layout_.width) +
                                 " x " + std::to_string(layout_.height) + ")");
        }
    }

    void check_read(tmsize_t got, tmsize_t wanted) const {
        if (got < wanted || io_.failed) {
            fail_tiff(path_, io_);
        }
    }

    std::uint32_t rows_per_strip() const {
        std::uint32_t rps = 0;
        TIFFGetFieldDefaulted(tif_.get(), TIFFTAG_ROWSPERSTRIP, &rps);
        return std::clamp<std::uint32_t>(rps, 1, layout_.height);
    }

    // The file's rows are the decoded rows: a strip at a time into memory the sink lends, or
    // into a band of the reader's own when strips are small; big strips into a sink that
    // lends nothing go a row at a time (libtiff decodes strips of any compression row by
    // row), so a file stored in one big strip is never decoded whole.
    void decode_in_place(const Plan& plan, RowBand& band, RowSink& sink) {
        const std::size_t row_bytes = layout_.width * plan.format.bytes_per_pixel();
        const std::uint64_t rps = rows_per_strip();
        if (static_cast<std::size_t>(TIFFScanlineSize64(tif_.get())) != row_bytes) {
            fail_tiff(path_, io_);
        }
        const bool lends =
            sink.row_memory(0, std::min<std::uint64_t>(rps, layout_.height)) != nullptr;
        const CancelToken& cancel = sink.cancel_token();
        if (!lends && rps * row_bytes > kStripBandBytes) {
            for (std::uint32_t y = 0; y < layout_.height; ++y) {
                cancel.check();
                std::uint8_t* row = band.acquire(y, 1);
                if (TIFFReadScanline(tif_.get(), row, y, 0) != 1 || io_.failed) {
                    fail_tiff(path_, io_);
                }
                finish_rows(plan, row, 1);
                band.push();
            }
            return;
        }
        for (std::uint64_t y = 0; y < layout_.height; y += rps) {
            cancel.check();
            const std::uint64_t rows = std::min<std::uint64_t>(rps, layout_.height - y);
            const auto bytes = static_cast<tmsize_t>(rows * row_bytes);
            std::uint8_t* memory = band.acquire(y, rows);
            const tmsize_t got = TIFFReadEncodedStrip(
                tif_.get(), TIFFComputeStrip(tif_.get(), static_cast<std::uint32_t>(y), 0), memory,
                bytes);
            check_read(got, bytes);
            finish_rows(plan, memory, rows);
            band.push();
        }
    }

    // Associated alpha divided out of decoded rows, signed Lab put in the offset encoding.
    void finish_rows(const Plan& plan, std::uint8_t* rows, std::size_t count) const {
        if (plan.premultiplied) {
            unpremultiply(rows, count, layout_.width, plan.format);
        }
        if (plan.signed_ab) {
            lab_to_offset_encoding(rows, count, layout_.width, plan.format);
        }
    }

    int planes(const Plan& plan) const { return plan.separate ? plan.spp : 1; }

    // Strips are read a row at a time (libtiff decodes strips of any compression row by
    // row), so the only buffer is one row of the file. Separate planes are read the same way,
    // each through a handle of its own on the same file, so that every plane's strips are
    // decoded in order from their start and a plane stored in one huge strip is never held.
    void decode_strips(const Plan& plan, RowBand& band, const CancelToken& cancel) {
        const tmsize_t scanline = TIFFScanlineSize(tif_.get());
        if (scanline <= 0) {
            fail_tiff(path_, io_);
        }
        auto row = uninitialised<std::uint8_t>(static_cast<std::size_t>(scanline));
        const RowConverter convert = converter_for(plan.bits);
        const PlaneReaders planes = plane_readers(plan);
        for (std::uint32_t y = 0; y < layout_.height; ++y) {
            std::uint8_t* out = band.acquire(y, 1);
            for (std::size_t p = 0; p < planes.handles.size(); ++p) {
                TIFF* tif = planes.handles[p];
                if (tif == nullptr) {
                    continue;  // a dropped extra sample
                }
                cancel.check();
                TiffIo& io = p == 0 ? io_ : *planes.io[p];
                if (TIFFReadScanline(tif, row.get(), y, static_cast<std::uint16_t>(p)) != 1 ||
                    io.failed) {
                    fail_tiff(path_, io);
                }
                convert(plan, row.get(), static_cast<int>(p), 0, layout_.width, out);
            }
            finish_rows(plan, out, 1);
            band.push();
        }
        for (const auto& io : planes.io) {
            if (io && io->hit_eof) {
                fail_read(path_, "the file is truncated");
            }
        }
    }

    // The handle that reads each plane (one for contiguous samples), or null for a plane
    // whose sample is dropped: this decoder's own for plane 0, one more per further plane.
    struct PlaneReaders {
        std::vector<TIFF*> handles;
        std::vector<std::unique_ptr<TiffIo>> io;  // of the further planes' handles
        std::vector<TiffHandle> own;
    };
    PlaneReaders plane_readers(const Plan& plan) {
        PlaneReaders r;
        const int count = planes(plan);
        r.handles.assign(static_cast<std::size_t>(count), nullptr);
        r.io.resize(static_cast<std::size_t>(count));
        for (int p = 0; p < count; ++p) {
            if (plan.separate && plan.channel_of_sample[static_cast<std::size_t>(p)] < 0) {
                continue;
            }
            if (p == 0) {
                r.handles[0] = tif_.get();
                continue;
            }
            auto io = std::make_unique<TiffIo>();
            io->fd = io_.fd;
            io->warnings_are_errors = true;
            TiffHandle handle = tiff_open(*io, path_.c_str(), "rm");
            if (!handle) {
                fail_tiff(path_, *io);
            }
            if (layout_.compression == COMPRESSION_JPEG && layout_.photometric == PHOTOMETRIC_RGB) {
                TIFFSetField(handle.get(), TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
            }
            r.handles[static_cast<std::size_t>(p)] = handle.get();
            r.io[static_cast<std::size_t>(p)] = std::move(io);
            r.own.push_back(std::move(handle));
        }
        return r;
    }

    // Tiles are decoded only as far down as the image goes, into one tile's buffer, a row
    // of tiles (every plane of it) at a time.
    void decode_tiles(const Plan& plan, RowBand& band, const CancelToken& cancel) {
        std::uint32_t tw = 0;
        std::uint32_t th = 0;
        TIFFGetField(tif_.get(), TIFFTAG_TILEWIDTH, &tw);
        TIFFGetField(tif_.get(), TIFFTAG_TILELENGTH, &th);
        const auto tile_row = static_cast<std::uint64_t>(TIFFTileRowSize64(tif_.get()));
        if (tw == 0 || th == 0 || tile_row == 0) {
            fail_tiff(path_, io_);
        }
        const std::uint64_t buffer_rows = std::min(th, layout_.height);
        if (tile_row > std::numeric_limits<std::int64_t>::max() / buffer_rows) {
            fail_read(path_, "the TIFF tiles are too large");
        }
        auto buffer = uninitialised<std::uint8_t>(static_cast<std::size_t>(buffer_rows * tile_row));
        const RowConverter convert = converter_for(plan.bits);
        const std::size_t row_bytes = layout_.width * plan.format.bytes_per_pixel();
        for (std::uint64_t ty = 0; ty < layout_.height; ty += th) {
            const std::uint64_t rows = std::min<std::uint64_t>(th, layout_.height - ty);
            const auto bytes = static_cast<tmsize_t>(rows * tile_row);
            std::uint8_t* out = band.acquire(ty, rows);
            for (int plane = 0; plane < planes(plan); ++plane) {
                if (plan.separate && plan.channel_of_sample[static_cast<std::size_t>(plane)] < 0) {
                    continue;
                }
                for (std::uint64_t tx = 0; tx < layout_.width; tx += tw) {
                    cancel.check();
                    const std::uint64_t cols = std::min<std::uint64_t>(tw, layout_.width - tx);
                    const ttile_t tile = TIFFComputeTile(tif_.get(), static_cast<std::uint32_t>(tx),
                                                         static_cast<std::uint32_t>(ty), 0,
                                                         static_cast<std::uint16_t>(plane));
                    check_read(TIFFReadEncodedTile(tif_.get(), tile, buffer.get(), bytes), bytes);
                    for (std::uint64_t r = 0; r < rows; ++r) {
                        convert(plan, buffer.get() + r * tile_row, plane, tx, cols,
                                out + r * row_bytes);
                    }
                }
            }
            finish_rows(plan, out, rows);
            band.push();
        }
    }

    // Layouts outside the plan above, through libtiff's RGBA interface: 8-bit RGB, or RGBA
    // when the file has an alpha sample. The interface premultiplies; that is divided out.
    // It is asked for the rows in the file's own orientation, top row first, so that the
    // Orientation tag is applied once, by the front door, as for every other layout.
    // False when the sink wants only the header.
    bool decode_rgba(DecodedHeader& header, RowSink& sink) {
        char message[1024] = {};
        if (TIFFRGBAImageOK(tif_.get(), message) == 0) {
            fail_read(path_, "the TIFF layout is not supported (" + library_reason(message) + ")");
        }
        const bool alpha = layout_.spp > 1 && layout_.extra_count > 0 && is_alpha(layout_.extra[0]);
        header.format = PixelFormat{alpha ? ColorType::RGBA : ColorType::RGB, 8};
        (void)checked_decoded_bytes(path_, header.width, header.height, header.format);
        if (!sink.begin(header)) {
            return false;
        }
        const std::size_t channels = alpha ? 4 : 3;
        const std::size_t row_bytes = layout_.width * channels;
        RowBand band(sink, row_bytes);
        std::uint32_t th = rows_per_strip();
        if (layout_.tiled) {
            TIFFGetField(tif_.get(), TIFFTAG_TILELENGTH, &th);
        }
        th = std::clamp<std::uint32_t>(th, 1, layout_.height);
        if (std::uint64_t{layout_.width} * th > std::numeric_limits<std::uint32_t>::max()) {
            fail_read(path_, "the TIFF strips or tiles are too large");
        }
        struct Reader {
            TIFFRGBAImage img{};
            bool begun = false;
            ~Reader() {
                if (begun) {
                    TIFFRGBAImageEnd(&img);
                }
            }
        } reader;
        if (TIFFRGBAImageBegin(&reader.img, tif_.get(), 1, message) == 0) {
            fail_read(path_, "the TIFF layout is not supported (" + library_reason(message) + ")");
        }
        reader.begun = true;
        const std::uint16_t o = layout_.orientation;
        reader.img.req_orientation = o >= 1 && o <= 8 ? o : ORIENTATION_TOPLEFT;
        auto raster = uninitialised<std::uint32_t>(std::size_t{layout_.width} * th);
        for (std::uint64_t y = 0; y < layout_.height; y += th) {
            sink.cancel_token().check();
            const auto rows =
                static_cast<std::uint32_t>(std::min<std::uint64_t>(th, layout_.height - y));
            std::uint8_t* out = band.acquire(y, rows);
            reader.img.row_offset = static_cast<int>(y);
            reader.img.col_offset = 0;
            if (TIFFRGBAImageGet(&reader.img, raster.get(), layout_.width, rows) == 0 ||
                io_.failed) {
                fail_tiff(path_, io_);
            }
            for (std::uint32_t r = 0; r < rows; ++r) {
                const std::uint32_t* src = raster.get() + std::size_t{r} * layout_.width;
                std::uint8_t* dst = out + std::size_t{r} * row_bytes;
                for (std::uint32_t i = 0; i < layout_.width; ++i, dst += channels) {
                    dst[0] = static_cast<std::uint8_t>(TIFFGetR(src[i]));
                    dst[1] = static_cast<std::uint8_t>(TIFFGetG(src[i]));
                    dst[2] = static_cast<std::uint8_t>(TIFFGetB(src[i]));
                    if (alpha) {
                        dst[3] = static_cast<std::uint8_t>(TIFFGetA(src[i]));
                    }
                }
            }
            if (alpha) {
                unpremultiply(out, rows, layout_.width, header.format);
            }
            band.push();
        }
        return true;
    }

    std::string path_;
    TiffIo io_;
    TiffHandle tif_;
    Layout layout_;
};

}  // namespace

ImageSize probe_tiff(std::FILE* file, const std::string& path) {
    return TiffDecoder(file, path).size();
}

void read_tiff(std::FILE* file, const std::string& path, RowSink& sink) {
    TiffDecoder(file, path).decode(sink);
}

}  // namespace trelmo::codec
