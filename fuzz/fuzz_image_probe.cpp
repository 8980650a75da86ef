// Fuzzes reading an image's pixel size from its header.
#include "base/error.h"
#include "fuzz/fuzz_input_file.h"
#include "imaging/codecs/codec.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string& path = trelmo::fuzz::write_input(data, size, ".img");
    try {
        (void)trelmo::probe_image_size(path);
    } catch (const trelmo::Error&) {
    }
    return 0;
}
