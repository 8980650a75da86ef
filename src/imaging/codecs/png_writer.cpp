// PNG encoding with libpng: L, LA, RGB and RGBA at 8 or 16 bits, pHYs in pixels per metre
// (the exact value of the density rounded to a whole number),
// the ICC profile in an iCCP chunk. Rows go to libpng straight from the image.
#include <bit>
#include <cmath>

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

}  // namespace

void write_png(const std::string& path, const Image& image, const WriteOptions& options,
               Progress& progress) {
    if (image.width() > kPngMaxDimension || image.height() > kPngMaxDimension) {
        fail_write(path, "a PNG file holds at most 2147483647 x 2147483647 pixels; this image is " +
                             std::to_string(image.width()) + " x " +
                             std::to_string(image.height()));
    }
    AtomicFile file(path);
    PngTrap trap;
    PngOutput output{&file, &trap};
    png_structp png =
        png_create_write_struct(PNG_LIBPNG_VER_STRING, &trap, &png_trap_error, &png_trap_warning);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    struct Destroy {
        png_structp* png;
        png_infop* info;
        ~Destroy() { png_destroy_write_struct(png, info); }
    } destroy{&png, &info};
    if (png == nullptr || info == nullptr) {
        fail_write(path, "not enough memory for the PNG encoder");
    }
    const auto check = [&](bool ok) {
        if (ok) {
            return;
        }
        if (trap.write_failure) {
            std::rethrow_exception(trap.write_failure);
        }
        fail_write(path, library_reason(trap.message));
    };
    const PixelFormat format = image.format();
    check(png_guarded(png, [&] {
        png_set_user_limits(png, kPngMaxDimension, kPngMaxDimension);
        // A profile that libpng finds inconsistent is left out instead of failing the write.
        png_set_benign_errors(png, 1);
        png_set_write_fn(png, &output, &write_bytes, &flush_bytes);
        png_set_IHDR(png, info, static_cast<png_uint_32>(image.width()),
                     static_cast<png_uint_32>(image.height()), format.bits,
                     png_colour_type(format.color), PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_set_pHYs(png, info, png_pixels_per_metre(options.xres_ppi),
                     png_pixels_per_metre(options.yres_ppi), PNG_RESOLUTION_METER);
        if (!options.icc_profile.empty()) {
            png_set_iCCP(png, info, "ICC profile", PNG_COMPRESSION_TYPE_BASE,
                         options.icc_profile.data(),
                         static_cast<png_uint_32>(options.icc_profile.size()));
        }
        png_write_info(png, info);
        if (format.bits == 16 && std::endian::native == std::endian::little) {
            png_set_swap(png);  // PNG stores 16-bit samples big-endian
        }
    }));
    check(png_guarded(png, [&] {
        for (std::size_t y = 0; y < image.height(); ++y) {
            png_write_row(png, image.row(y));
            progress.update(static_cast<double>(y + 1) / static_cast<double>(image.height()));
        }
        png_write_end(png, info);
    }));
    file.commit();
}

}  // namespace trelmo::codec
