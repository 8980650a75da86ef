// Fuzzes ICC profiles through the colour conversion: any profile, as element 0's (the print's)
// or as a later view's own, gives converted pixels or an Error; never a crash or undefined
// behaviour. The first input byte picks the colour space of the views; the rest is the
// profile.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "base/error.h"
#include "imaging/colour_management.h"
#include "imaging/view_colour.h"

namespace {

trelmo::PixelFormat format_of(std::uint8_t pick) {
    using trelmo::ColorType;
    const ColorType types[] = {ColorType::L, ColorType::LA, ColorType::RGB, ColorType::RGBA,
                               ColorType::CMYK};
    return trelmo::PixelFormat{types[pick % 5], (pick & 0x80) != 0 ? 16 : 8};
}

trelmo::DecodedImage view_of(trelmo::PixelFormat f, bool lab) {
    trelmo::DecodedImage v;
    v.image = trelmo::Image(3, 2, f);
    for (std::size_t y = 0; y < 2; ++y) {
        for (std::size_t i = 0; i < v.image.row_bytes(); ++i) {
            v.image.row(y)[i] = static_cast<std::uint8_t>(i * 37 + y * 101);
        }
    }
    v.lab = lab;
    return v;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) {
        return 0;
    }
    const trelmo::PixelFormat f = format_of(data[0]);
    const std::vector<std::uint8_t> profile(data + 1, data + size);
    (void)trelmo::profile_colour_space(profile);
    for (const trelmo::ColourSpace s : {trelmo::ColourSpace::grey, trelmo::ColourSpace::rgb,
                                        trelmo::ColourSpace::cmyk, trelmo::ColourSpace::lab}) {
        (void)trelmo::profile_usable_for(profile, s);
    }
    try {
        // The profile as element 0's: the print's target, then views of the other spaces.
        trelmo::ColourMessages messages;
        trelmo::DecodedImage first = view_of(f, false);
        first.icc_profile = profile;
        const trelmo::ColourTarget target = trelmo::print_colour_target(first, "1.tif", messages);
        for (const trelmo::PixelFormat other : {trelmo::PixelFormat{trelmo::ColorType::RGB, 8},
                                                trelmo::PixelFormat{trelmo::ColorType::CMYK, 8},
                                                trelmo::PixelFormat{trelmo::ColorType::RGB, 16}}) {
            for (const bool lab : {false, true}) {
                // A profile the print kept must take every view: a failure here would end
                // the job for a view that is not at fault.
                trelmo::DecodedImage view = view_of(other, lab);
                try {
                    trelmo::bring_into(view, target, "2.tif", messages);
                } catch (const trelmo::Error&) {
                    std::abort();
                }
            }
        }
        // The profile as a later view's own, into an RGB and a CMYK print.
        for (const trelmo::ColourSpace print :
             {trelmo::ColourSpace::rgb, trelmo::ColourSpace::cmyk}) {
            trelmo::ColourTarget t;
            t.space = print;
            trelmo::DecodedImage view = view_of(f, false);
            view.icc_profile = profile;
            trelmo::bring_into(view, t, "3.tif", messages);
        }
    } catch (const trelmo::Error&) {
    }
    return 0;
}
