// Fuzzes image files in other colour spaces than the print's (CMYK and YCCK JPEG, CMYK and Lab
// TIFF, with and without profiles): read into an RGB print and into a CMYK print with its
// profile, each gives an image of the file's upright size in the print's colour space, or an
// Error.
#include <cstdint>
#include <cstdlib>

#include "base/error.h"
#include "fuzz/fuzz_input_file.h"
#include "imaging/codecs/codec.h"
#include "imaging/colour_management.h"
#include "imaging/view_colour.h"
#include "support/colour_profiles.h"

namespace {

void read_into(const std::string& path, const trelmo::ColourTarget& target,
               const trelmo::ImageSize& upright) {
    trelmo::ColourMessages messages;
    const trelmo::DecodedImage d = trelmo::read_image(path, &target, messages);
    const trelmo::ColourSpace got = trelmo::colour_space_of(d.image.format());
    const bool grey_or_rgb = got == trelmo::ColourSpace::grey || got == trelmo::ColourSpace::rgb;
    const bool fits =
        target.space == trelmo::ColourSpace::cmyk ? got == trelmo::ColourSpace::cmyk : grey_or_rgb;
    if (!fits || d.lab || d.image.width() != upright.width || d.image.height() != upright.height) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string& path = trelmo::fuzz::write_input(data, size, ".img");
    try {
        const trelmo::ImageSize upright = trelmo::probe_image_size(path);
        if (upright.width * upright.height > (std::size_t{1} << 22)) {
            return 0;
        }
        read_into(path, trelmo::ColourTarget{}, upright);
        static const std::vector<std::uint8_t> cmyk = trelmo::test::cmyk_profile();
        trelmo::ColourTarget ink;
        ink.space = trelmo::ColourSpace::cmyk;
        ink.icc_profile = cmyk;
        read_into(path, ink, upright);
    } catch (const trelmo::Error&) {
    }
    return 0;
}
