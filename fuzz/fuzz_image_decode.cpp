// Fuzzes the full decode of JPEG, PNG and TIFF files: any input gives an image or an Error.
#include "base/error.h"
#include "fuzz/fuzz_input_file.h"
#include "imaging/codecs/codec.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string& path = trelmo::fuzz::write_input(data, size, ".img");
    try {
        // Headers claiming huge images are covered by the unit tests; here they would only
        // hit the fuzzer's memory limit.
        const trelmo::ImageSize claimed = trelmo::probe_image_size(path);
        if (claimed.width * claimed.height > (std::size_t{1} << 24)) {
            return 0;
        }
        const trelmo::DecodedImage d = trelmo::read_image(path);
        // A decoded image has all of its rows.
        volatile std::uint8_t sink = 0;
        if (!d.image.empty()) {
            sink = d.image.row(d.image.height() - 1)[d.image.row_bytes() - 1];
        }
        (void)sink;
    } catch (const trelmo::Error&) {
    }
    return 0;
}
