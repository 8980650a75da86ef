// Fuzzes the multi-picture reader: any bytes give the views of their MP index or an Error,
// never a read outside the file.
#include "base/error.h"
#include "fuzz/fuzz_input_file.h"
#include "imaging/codecs/mpo_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        const trelmo::MpoIndex index = trelmo::parse_mpo_index(data, size, "input.mpo");
        for (std::size_t v : index.views) {
            if (index.entries[v].offset + index.entries[v].size > size) {
                __builtin_trap();  // an entry the parser let through lies outside the input
            }
        }
        const std::string& path = trelmo::fuzz::write_input(data, size, ".mpo");
        for (const auto& stream : trelmo::read_mpo_view_streams(path)) {
            // Headers claiming huge images are the JPEG reader's own concern (its unit tests);
            // here they would only hit the fuzzer's memory limit.
            const trelmo::ImageSize claimed = trelmo::probe_jpeg_stream(stream, path);
            if (claimed.width * claimed.height > (std::size_t{1} << 24)) {
                continue;
            }
            (void)trelmo::decode_jpeg_stream(stream, path);
        }
    } catch (const trelmo::Error&) {
    }
    return 0;
}
