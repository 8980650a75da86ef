// PNG encoding with libpng: L, LA, RGB and RGBA at 8 or 16 bits, pHYs in pixels per metre
// (the exact value of the density rounded to a whole number), the ICC profile in an iCCP chunk. The
// header goes out when the writer opens; rows go to libpng straight from the caller's memory as
// they come.
#include <bit>
#include <cmath>
#include <memory>

#include "base/atomic_file.h"
#include "imaging/codecs/codec_formats.h"
#include "imaging/codecs/density_fields.h"
#include "imaging/codecs/png_trap.h"

namespace trelmo::codec {

namespace {

struct PngOutput {
    AtomicFile* file = nullptr;
    PngTrap* trap = nullptr;
};

void write_bytes(png_structp png, png_bytep data, size_t length) {
    auto* out = static_cast<PngOutput*>(png_get_io_ptr(png));
    bool failed = false;
    try {
        out->file->write(data, length);
    } catch (...) {
        out->trap->write_failure = std::current_exception();
        failed = true;
    }
    if (failed) {
        png_error(png, "write error");
    }
}

void flush_bytes(png_structp) {}

int png_colour_type(ColorType colour) {
    switch (colour) {
        case ColorType::L:
            return PNG_COLOR_TYPE_GRAY;
        case ColorType::LA:
            return PNG_COLOR_TYPE_GRAY_ALPHA;
        case ColorType::RGB:
            return PNG_COLOR_TYPE_RGB;
        case ColorType::RGBA:
            return PNG_COLOR_TYPE_RGB_ALPHA;
        case ColorType::CMYK:
            break;  // refused before
    }
    return PNG_COLOR_TYPE_RGB;
}

// The resolution chunk.
void set_density(png_structp png, png_infop info, const WriteOptions& options) {
    png_set_pHYs(png, info, png_pixels_per_metre(options.xres_ppi),
                 png_pixels_per_metre(options.yres_ppi), PNG_RESOLUTION_METER);
}

// The colour profile chunk, when there is one.
void set_profile(png_structp png, png_infop info, const WriteOptions& options) {
    if (!options.icc_profile.empty()) {
        png_set_iCCP(png, info, "ICC profile", PNG_COMPRESSION_TYPE_BASE,
                     options.icc_profile.data(),
                     static_cast<png_uint_32>(options.icc_profile.size()));
    }
}

class PngWriter final : public ImageWriter {
  public:
    PngWriter(const std::string& path, std::size_t width, std::size_t height, PixelFormat format,
              const WriteOptions& options)
        : ImageWriter(path, width, height, format), file_(path), output_{&file_, &trap_} {
        png_ = png_create_write_struct(PNG_LIBPNG_VER_STRING, &trap_, &png_trap_error,
                                       &png_trap_warning);
        info_ = png_ != nullptr ? png_create_info_struct(png_) : nullptr;
        if (png_ == nullptr || info_ == nullptr) {
            png_destroy_write_struct(&png_, &info_);
            fail_write(path, "not enough memory for the PNG encoder");
        }
        check(png_guarded(png_, [&] {
            png_set_user_limits(png_, kPngMaxDimension, kPngMaxDimension);
            // A profile that libpng finds inconsistent is left out instead of failing.
            png_set_benign_errors(png_, 1);
            png_set_write_fn(png_, &output_, &write_bytes, &flush_bytes);
            png_set_IHDR(png_, info_, static_cast<png_uint_32>(width),
                         static_cast<png_uint_32>(height), format.bits,
                         png_colour_type(format.color), PNG_INTERLACE_NONE,
                         PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
            set_density(png_, info_, options);
            set_profile(png_, info_, options);
            png_write_info(png_, info_);
            if (format.bits == 16 && std::endian::native == std::endian::little) {
                png_set_swap(png_);  // PNG stores 16-bit samples big-endian
            }
        }));
    }
    ~PngWriter() override { png_destroy_write_struct(&png_, &info_); }

  private:
    void check(bool ok) {
        if (!ok) {
            fail_trapped_write(path(), trap_);
        }
    }

    void append_rows(const std::uint8_t* rows, std::size_t count, std::size_t stride) override {
        // libpng only reads the rows it is given.
        check(png_guarded(png_, [&] {
            for (std::size_t r = 0; r < count; ++r) {
                png_write_row(png_, rows + r * stride);
            }
        }));
    }

    void complete() override {
        check(png_guarded(png_, [&] { png_write_end(png_, info_); }));
        file_.commit();
    }

    AtomicFile file_;
    PngTrap trap_;
    PngOutput output_;
    png_structp png_ = nullptr;
    png_infop info_ = nullptr;
};

}  // namespace

std::unique_ptr<ImageWriter> open_png_writer(const std::string& path, std::size_t width,
                                             std::size_t height, PixelFormat format,
                                             const WriteOptions& options) {
    if (width > kPngMaxDimension || height > kPngMaxDimension) {
        fail_write(path, "a PNG file holds at most 2147483647 x 2147483647 pixels; this image is " +
                             std::to_string(width) + " x " + std::to_string(height));
    }
    return std::make_unique<PngWriter>(path, width, height, format, options);
}

}  // namespace trelmo::codec
