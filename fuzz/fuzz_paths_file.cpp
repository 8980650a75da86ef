// Fuzzes the remembered-folders reader: any file gives both folders, never a failure.
#include <cstdlib>

#include "fuzz/fuzz_input_file.h"
#include "settings/paths.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string& path = trelmo::fuzz::write_input(data, size, ".paths");
    const trelmo::Paths p = trelmo::openpaths(trelmo::default_paths(), path);
    if (p.size() != 2 || p[0].name != "jobpath" || p[1].name != "outpath") {
        std::abort();
    }
    return 0;
}
