// Opening the views' row writers.
#include "views/view_files.h"

#include "imaging/codecs/codec.h"

namespace trelmo {

// Alpha is dropped and the bit depth kept: 16-bit LA gives 16-bit L, and 8-bit RGBA gives 8-bit
// RGB.
PixelFormat view_format(PixelFormat format) {
    switch (format.color) {
        case ColorType::L:
        case ColorType::LA:
            return PixelFormat{ColorType::L, format.bits};
        case ColorType::CMYK:
            return PixelFormat{ColorType::CMYK, format.bits};
        case ColorType::RGB:
        case ColorType::RGBA:
            break;
    }
    return PixelFormat{ColorType::RGB, format.bits};
}

// Writer i belongs to paths[i]. If opening a later path throws, the vector destroys the writers
// already opened, and being unfinished they leave no files.
std::vector<std::unique_ptr<ImageWriter>> open_view_writers(
    const std::vector<std::string>& paths, std::size_t width, std::size_t height,
    PixelFormat format, const std::vector<std::uint8_t>& icc_profile) {
    WriteOptions options;
    options.icc_profile = icc_profile;
    std::vector<std::unique_ptr<ImageWriter>> writers;
    writers.reserve(paths.size());
    for (const std::string& path : paths) {
        writers.push_back(open_image_writer(path, width, height, format, options));
    }
    return writers;
}

}  // namespace trelmo
