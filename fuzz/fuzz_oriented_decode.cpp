// Fuzzes the orientation of decoded files (EXIF in JPEG, TIFF's own tag): a file that decodes
// gives the upright size that its probe promised, and rows as stored that turn into that
// image.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "base/error.h"
#include "fuzz/fuzz_input_file.h"
#include "imaging/codecs/codec.h"
#include "imaging/orientation.h"

namespace {

// The stored rows, as the reader hands them on.
class Stored final : public trelmo::RowSink {
  public:
    bool begin(const trelmo::DecodedHeader& h) override {
        header = h;
        image = trelmo::Image(h.width, h.height, h.format);
        return true;
    }
    void put_rows(std::size_t y, std::size_t count, const std::uint8_t* rows) override {
        std::memcpy(image.row(y), rows, count * image.row_bytes());
    }
    trelmo::DecodedHeader header;
    trelmo::Image image;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string& path = trelmo::fuzz::write_input(data, size, ".img");
    trelmo::ImageSize upright;
    try {
        upright = trelmo::probe_image_size(path);
    } catch (const trelmo::Error&) {
        return 0;
    }
    if (upright.width * upright.height > (std::size_t{1} << 22)) {
        return 0;  // huge claims are the unit tests' and the bombs' business
    }
    trelmo::DecodedImage decoded;
    try {
        decoded = trelmo::read_image(path);
    } catch (const trelmo::Error&) {
        return 0;
    }
    if (decoded.image.width() != upright.width || decoded.image.height() != upright.height ||
        decoded.orientation != 1) {
        std::abort();
    }
    if (decoded.lab) {
        std::abort();  // the front door brings Lab into sRGB
    }
    Stored stored;
    try {
        trelmo::read_image_rows(path, stored);
    } catch (const trelmo::Error&) {
        std::abort();  // the same file read a moment ago
    }
    if (!stored.header.lab &&
        trelmo::apply_orientation(std::move(stored.image), stored.header.orientation) !=
            decoded.image) {
        std::abort();
    }
    return 0;
}
