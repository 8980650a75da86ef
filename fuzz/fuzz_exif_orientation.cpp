// Fuzzes the EXIF reader: any block gives an orientation from 1 to 8, and a JPEG carrying the
// block in its APP1 marker probes with that orientation's upright size.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/error.h"
#include "fuzz/fuzz_input_file.h"
#include "imaging/codecs/codec.h"
#include "imaging/codecs/exif_orientation.h"
#include "imaging/orientation.h"

namespace {

// A grey JPEG of 16 x 8 pixels written by our own encoder, without its start marker, so that
// an APP1 marker can go in front.
const std::string& jpeg_after_start() {
    static const std::string bytes = [] {
        const std::string path = trelmo::fuzz::scratch_file("base.jpg");
        trelmo::write_image(path, trelmo::Image(16, 8, trelmo::PixelFormat{}),
                            trelmo::WriteOptions{});
        std::FILE* f = std::fopen(path.c_str(), "rb");
        std::string all;
        char buffer[4096];
        for (std::size_t n; f != nullptr && (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) {
            all.append(buffer, n);
        }
        if (f != nullptr) {
            std::fclose(f);
        }
        std::remove(path.c_str());
        if (all.size() < 4) {
            std::abort();
        }
        return all.substr(2);
    }();
    return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const int o = trelmo::codec::exif_orientation(data, size);
    if (o < 1 || o > 8) {
        std::abort();
    }
    if (size + 2 > 0xFFFF) {
        return 0;
    }
    std::string jpeg = "\xFF\xD8\xFF\xE1";
    jpeg.push_back(static_cast<char>((size + 2) >> 8));
    jpeg.push_back(static_cast<char>((size + 2) & 0xFF));
    jpeg.append(reinterpret_cast<const char*>(data), size);
    jpeg.append(jpeg_after_start());
    const std::string& path = trelmo::fuzz::write_input(
        reinterpret_cast<const std::uint8_t*>(jpeg.data()), jpeg.size(), ".jpg");
    try {
        const trelmo::ImageSize s = trelmo::probe_image_size(path);
        const bool turned = trelmo::orientation_transposes(o);
        if (s.width != (turned ? 8u : 16u) || s.height != (turned ? 16u : 8u)) {
            std::abort();
        }
        const trelmo::DecodedImage d = trelmo::read_image(path);
        if (d.image.width() != s.width || d.image.height() != s.height) {
            std::abort();
        }
    } catch (const trelmo::Error&) {
        std::abort();  // the image around the block is valid
    }
    return 0;
}
