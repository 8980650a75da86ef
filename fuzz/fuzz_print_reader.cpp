// Fuzzes the preview's print reader: a file offered as the print of a small job (three
// views) is reduced as it is read, or refused with an Error; the reduction read row by row
// equals the one of the whole decoded print.
#include <cstdint>
#include <cstdlib>

#include "base/error.h"
#include "fuzz/fuzz_input_file.h"
#include "imaging/codecs/codec.h"
#include "imaging/orientation.h"
#include "seq2print/preview/lens_view.h"
#include "seq2print/preview/print_file_reduction.h"
#include "seq2print/preview/print_geometry.h"

namespace {

// The job of the seeds (fuzz_seeds writes prints of its size): 300 x 100 ppi, 20 lpi, a
// 20 x 10 mm frame with 2 mm margins, "External" targets, three views fitted to 38 x 39.
const trelmo::PrintGeometry& geometry() {
    static const trelmo::PrintGeometry g = [] {
        trelmo::EngineJob job;
        job.hppi = 300;
        job.vppi = 100;
        job.lpic = 20;
        job.fw = 20;
        job.fh = 10;
        job.marginh = 2;
        return trelmo::print_geometry(job, 3, trelmo::FittedSize{38, 39});
    }();
    return g;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string& path = trelmo::fuzz::write_input(data, size, ".img");
    trelmo::ReducedPrint streamed;
    try {
        streamed = trelmo::reduce_print_file(path, geometry(), 20);
    } catch (const trelmo::Error&) {
        return 0;
    }
    trelmo::DecodedImage whole;
    try {
        whole = trelmo::read_image(path);
    } catch (const trelmo::Error&) {
        std::abort();  // read once already
    }
    if (trelmo::reduce_print(whole.image, geometry(), 20).image != streamed.image) {
        std::abort();
    }
    return 0;
}
