// Fuzzes the fit of decoded rows as they come (the sequence reader's streaming): an image
// file read row by row into a resize gives exactly the resize of the whole decoded image,
// turned upright by its Orientation tag, as the reading of a view would.
#include <cstdint>
#include <cstdlib>
#include <optional>

#include "base/error.h"
#include "fuzz/fuzz_input_file.h"
#include "imaging/codecs/codec.h"
#include "imaging/image_ops.h"
#include "imaging/orientation.h"
#include "imaging/streaming_resize.h"

namespace {

// Resizes the stored rows into `width` x `height` of the upright image.
class FitRows final : public trelmo::RowSink {
  public:
    FitRows(std::size_t width, std::size_t height) : width_(width), height_(height) {}
    bool begin(const trelmo::DecodedHeader& h) override {
        if (h.lab || h.orientation != 1) {
            return false;  // turned or Lab views are fitted whole
        }
        row_bytes_ = h.width * h.format.bytes_per_pixel();
        resize_.emplace(h.width, h.height, h.format, width_, height_);
        return true;
    }
    void put_rows(std::size_t, std::size_t count, const std::uint8_t* rows) override {
        for (std::size_t r = 0; r < count; ++r) {
            resize_->push_row(rows + r * row_bytes_);
        }
    }
    std::optional<trelmo::StreamingResize> resize_;

  private:
    std::size_t width_;
    std::size_t height_;
    std::size_t row_bytes_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) {
        return 0;
    }
    // The first two bytes choose the fitted size, the rest is the file.
    const std::size_t width = 1 + data[0] % 64;
    const std::size_t height = 1 + data[1] % 64;
    const std::string& path = trelmo::fuzz::write_input(data + 2, size - 2, ".img");
    try {
        const trelmo::ImageSize claimed = trelmo::probe_image_size(path);
        if (claimed.width * claimed.height > (std::size_t{1} << 22)) {
            return 0;
        }
    } catch (const trelmo::Error&) {
        return 0;
    }
    FitRows fit(width, height);
    std::optional<trelmo::Image> streamed;
    try {
        trelmo::read_image_rows(path, fit);
        if (!fit.resize_) {
            return 0;
        }
        streamed = fit.resize_->take();
    } catch (const trelmo::Error&) {
        return 0;
    }
    const trelmo::DecodedImage whole = trelmo::read_image(path);
    if (trelmo::resize_bicubic(whole.image, width, height) != *streamed) {
        std::abort();
    }
    return 0;
}
