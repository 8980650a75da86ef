// LittleCMS behind the colour_management interface: profiles opened from memory, pixel
// types chosen from our pixel formats, transforms made once and applied row by row.
#include "imaging/colour_management.h"

#include <lcms2.h>

#include <algorithm>
#include <cstring>

#include "base/error.h"

namespace trelmo {

namespace {

// Turns ICC profile bytes into LittleCMS transforms and applies them to pixel rows; it also
// supplies standard sRGB, grey and Lab profiles as bytes. A profile is first screened by the
// colour space signature in its header, then by whether LittleCMS can open it, and only then
// joined with a second one into a transform. Profile handles are opened afresh from the bytes for
// each question and closed by their owner at scope end, so no handle outlives a call. What lasts
// is the transform, which is built once and then used for any number of rows.
struct ProfileCloser {
    void operator()(void* p) const {
        if (p != nullptr) {
            cmsCloseProfile(static_cast<cmsHPROFILE>(p));
        }
    }
};
using Profile = std::unique_ptr<void, ProfileCloser>;

// Yields null both for empty bytes and for bytes LittleCMS rejects, so callers need a single null
// test.
Profile open_profile(const std::vector<std::uint8_t>& bytes) {
    if (bytes.empty()) {
        return Profile(nullptr);
    }
    return Profile(cmsOpenProfileFromMem(bytes.data(), static_cast<cmsUInt32Number>(bytes.size())));
}

// A profile's bytes do not depend on when they were made: the creation date in the header
// is set to 2000-01-01 00:00:00, so that the same job always writes the same print.
void fix_creation_date(std::vector<std::uint8_t>& bytes) {
    // The date field takes bytes 24 to 35, so 36 bytes are the least that can hold it.
    if (bytes.size() < 36) {
        return;
    }
    const std::uint8_t date[12] = {0x07, 0xD0, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0};
    std::memcpy(bytes.data() + 24, date, sizeof date);
}

// Takes ownership of `profile`, closing it on return and on a throw. Null is accepted, so callers
// can pass the result of a LittleCMS create call directly and have its failure reported here.
std::vector<std::uint8_t> save_profile(cmsHPROFILE profile) {
    if (profile == nullptr) {
        throw Error("LittleCMS could not make a standard colour profile.");
    }
    Profile owner(profile);
    cmsUInt32Number size = 0;
    // With no buffer, LittleCMS only reports the size needed; the second call below fills a buffer
    // of that size.
    if (!cmsSaveProfileToMem(profile, nullptr, &size) || size == 0) {
        throw Error("LittleCMS could not write a standard colour profile.");
    }
    std::vector<std::uint8_t> bytes(size);
    if (!cmsSaveProfileToMem(profile, bytes.data(), &size)) {
        throw Error("LittleCMS could not write a standard colour profile.");
    }
    bytes.resize(size);
    fix_creation_date(bytes);
    return bytes;
}

// The LittleCMS pixel type of `format` holding samples of `space`.
cmsUInt32Number pixel_type(PixelFormat format, ColourSpace space) {
    // `space` is passed apart from `format` because Lab samples travel in an RGB format. For
    // example, 16-bit RGBA with `rgb` gives 3 channels of 2 bytes plus 1 extra.
    const cmsUInt32Number bytes = format.bits == 16 ? 2 : 1;
    const cmsUInt32Number extra = format.has_alpha() ? 1 : 0;
    switch (space) {
        case ColourSpace::grey:
            return COLORSPACE_SH(PT_GRAY) | CHANNELS_SH(1) | BYTES_SH(bytes) | EXTRA_SH(extra);
        case ColourSpace::rgb:
            return COLORSPACE_SH(PT_RGB) | CHANNELS_SH(3) | BYTES_SH(bytes) | EXTRA_SH(extra);
        case ColourSpace::cmyk:
            return COLORSPACE_SH(PT_CMYK) | CHANNELS_SH(4) | BYTES_SH(bytes);
        case ColourSpace::lab:
            return COLORSPACE_SH(PT_Lab) | CHANNELS_SH(3) | BYTES_SH(bytes) | EXTRA_SH(extra);
        case ColourSpace::other:
            break;
    }
    throw Error("There is no colour conversion for " + colour_space_name(space) + ".");
}

std::vector<std::uint8_t> make_grey_profile() {
    // The sRGB curve as LittleCMS's type 4 parameters, in the order gamma, a, b, c, d: (a*x +
    // b)^gamma from d upwards, c*x below it. Grey thus has the same tone response as sRGB.
    const cmsFloat64Number srgb[5] = {2.4, 1.0 / 1.055, 0.055 / 1.055, 1.0 / 12.92, 0.04045};
    cmsToneCurve* curve = cmsBuildParametricToneCurve(nullptr, 4, srgb);
    if (curve == nullptr) {
        throw Error("LittleCMS could not make a standard colour profile.");
    }
    cmsHPROFILE profile = cmsCreateGrayProfile(cmsD50_xyY(), curve);
    // The profile holds its own copy of the curve, so ours is freed here, even when the profile
    // could not be made; `save_profile` then throws for the null.
    cmsFreeToneCurve(curve);
    return save_profile(profile);
}

}  // namespace

std::string colour_space_name(ColourSpace space) {
    switch (space) {
        case ColourSpace::grey:
            return "grey";
        case ColourSpace::rgb:
            return "RGB";
        case ColourSpace::cmyk:
            return "CMYK";
        case ColourSpace::lab:
            return "Lab";
        case ColourSpace::other:
            break;
    }
    return "an unknown colour space";
}

// Alpha does not affect the answer: LA counts as grey and RGBA as rgb.
ColourSpace colour_space_of(PixelFormat format) {
    switch (format.color) {
        case ColorType::L:
        case ColorType::LA:
            return ColourSpace::grey;
        case ColorType::RGB:
        case ColorType::RGBA:
            return ColourSpace::rgb;
        case ColorType::CMYK:
            return ColourSpace::cmyk;
    }
    return ColourSpace::other;
}

ColourSpace profile_colour_space(const std::vector<std::uint8_t>& profile) {
    // An ICC header is 128 bytes long; anything shorter cannot be a profile.
    if (profile.size() < 128) {
        return ColourSpace::other;
    }
    // The data colour space is a four-character signature at offset 16, padded with spaces, hence
    // "RGB " and "Lab " below.
    const std::string sig(reinterpret_cast<const char*>(profile.data()) + 16, 4);
    if (sig == "GRAY") {
        return ColourSpace::grey;
    }
    if (sig == "RGB ") {
        return ColourSpace::rgb;
    }
    if (sig == "CMYK") {
        return ColourSpace::cmyk;
    }
    if (sig == "Lab ") {
        return ColourSpace::lab;
    }
    return ColourSpace::other;
}

// The colour space is read from the header's bytes, as a whole number: LittleCMS would hand
// it back as an enumeration, which a hostile profile can fill with a value outside it.
bool profile_usable_for(const std::vector<std::uint8_t>& profile, ColourSpace space) {
    if (space == ColourSpace::other || profile_colour_space(profile) != space) {
        return false;
    }
    return open_profile(profile) != nullptr;
}

bool profile_usable_as_target(const std::vector<std::uint8_t>& profile, ColourSpace space) {
    if (!profile_usable_for(profile, space)) {
        return false;
    }
    // Every conversion into the print goes through the profile's connection space: the
    // transform from Lab, at either depth, stands for all of them.
    const PixelFormat to{space == ColourSpace::grey   ? ColorType::L
                         : space == ColourSpace::cmyk ? ColorType::CMYK
                                                      : ColorType::RGB,
                         8};
    // Both depths are tried because `build` uses different flags for 8-bit and 16-bit Lab. A Lab
    // profile ends up false here, since the RGB format chosen for it requires an rgb profile.
    for (const int bits : {8, 16}) {
        if (!ColourTransform::try_make(PixelFormat{ColorType::RGB, bits}, ColourSpace::lab,
                                       lab_profile(), PixelFormat{to.color, bits}, profile)) {
            return false;
        }
    }
    return true;
}

bool profile_is_output_class(const std::vector<std::uint8_t>& profile) {
    const Profile p = open_profile(profile);
    return p && cmsGetDeviceClass(p.get()) == cmsSigOutputClass;
}

// Gives 0.0 when the profile cannot be opened.
double profile_version(const std::vector<std::uint8_t>& profile) {
    const Profile p = open_profile(profile);
    return p ? cmsGetProfileVersion(p.get()) : 0.0;
}

std::string profile_description(const std::vector<std::uint8_t>& profile) {
    const Profile p = open_profile(profile);
    if (!p) {
        return "";
    }
    // The text is cut to 255 characters plus the terminator.
    char text[256] = {};
    const cmsUInt32Number n =
        cmsGetProfileInfoASCII(p.get(), cmsInfoDescription, "en", "US", text, sizeof text);
    return n == 0 ? std::string() : std::string(text);
}

std::vector<std::uint8_t> srgb_profile() {
    // Made on the first call and kept; each caller gets its own copy. If making it throws, the
    // next call tries again.
    static const std::vector<std::uint8_t> bytes = save_profile(cmsCreate_sRGBProfile());
    return bytes;
}

std::vector<std::uint8_t> grey_profile() {
    static const std::vector<std::uint8_t> bytes = make_grey_profile();
    return bytes;
}

std::vector<std::uint8_t> lab_profile() {
    // Null selects the D50 white point.
    static const std::vector<std::uint8_t> bytes = save_profile(cmsCreateLab4Profile(nullptr));
    return bytes;
}

// Throws where `try_make` returns nothing. Both check the profiles first, so `build` never asks
// `pixel_type` for a space it would refuse.
ColourTransform::ColourTransform(PixelFormat from, ColourSpace from_space,
                                 const std::vector<std::uint8_t>& from_profile, PixelFormat to,
                                 const std::vector<std::uint8_t>& to_profile)
    : from_(from), to_(to) {
    const ColourSpace to_space = colour_space_of(to);
    if (!profile_usable_for(from_profile, from_space)) {
        throw Error("The colour profile cannot be used for " + colour_space_name(from_space) +
                    " pixels.");
    }
    if (!profile_usable_for(to_profile, to_space)) {
        throw Error("The colour profile cannot be used for " + colour_space_name(to_space) +
                    " pixels.");
    }
    build(from_space, from_profile, to_profile);
    if (!transform_) {
        throw Error("LittleCMS cannot convert " + colour_space_name(from_space) + " into " +
                    colour_space_name(to_space) + " with these colour profiles.");
    }
}

std::optional<ColourTransform> ColourTransform::try_make(
    PixelFormat from, ColourSpace from_space, const std::vector<std::uint8_t>& from_profile,
    PixelFormat to, const std::vector<std::uint8_t>& to_profile) {
    if (!profile_usable_for(from_profile, from_space) ||
        !profile_usable_for(to_profile, colour_space_of(to))) {
        return std::nullopt;
    }
    ColourTransform t(from, to);
    t.build(from_space, from_profile, to_profile);
    if (!t.transform_) {
        return std::nullopt;
    }
    return t;
}

// Reports failure by leaving `transform_` empty, which both callers test.
void ColourTransform::build(ColourSpace from_space, const std::vector<std::uint8_t>& from_profile,
                            const std::vector<std::uint8_t>& to_profile) {
    const ColourSpace to_space = colour_space_of(to_);
    const Profile in = open_profile(from_profile);
    const Profile out = open_profile(to_profile);
    if (!in || !out) {
        return;
    }
    // Alpha on both sides is copied, alpha only in the target is filled as opaque by
    // `convert_row`, and alpha only in the source is dropped.
    const bool copy_alpha = from_.has_alpha() && to_.has_alpha();
    fill_alpha_ = to_.has_alpha() && !from_.has_alpha();
    // 16-bit Lab goes through the profiles pixel by pixel: LittleCMS's precalculated grid
    // would put its white half a percent off. Everything else takes the grid, which is many
    // times faster and stays within a level of the exact result at 8 bits.
    cmsUInt32Number flags = cmsFLAGS_NOCACHE;
    if (from_space == ColourSpace::lab && from_.bits == 16) {
        flags |= cmsFLAGS_NOOPTIMIZE;
    }
    // Without this flag LittleCMS skips over extra channels and leaves the target's alpha bytes
    // unwritten.
    if (copy_alpha) {
        flags |= cmsFLAGS_COPY_ALPHA;
    }
    cmsHTRANSFORM t = cmsCreateTransform(in.get(), pixel_type(from_, from_space), out.get(),
                                         pixel_type(to_, to_space), INTENT_PERCEPTUAL, flags);
    if (t != nullptr) {
        // Copies of a ColourTransform share this one handle, which is deleted with the last of
        // them. The two profiles can close at the end of this function, as a finished transform no
        // longer needs them.
        transform_ = std::shared_ptr<void>(t, [](void* p) { cmsDeleteTransform(p); });
    }
}

// `count` is in pixels, not bytes.
void ColourTransform::convert_row(const std::uint8_t* src, std::uint8_t* dst,
                                  std::size_t count) const {
    cmsDoTransform(static_cast<cmsHTRANSFORM>(transform_.get()), src, dst,
                   static_cast<cmsUInt32Number>(count));
    if (!fill_alpha_) {
        return;
    }
    // Alpha is the last sample of a pixel: for RGBA, 4 channels, pixel 2 has it at 2 * 4 + 3 = 11.
    const auto channels = static_cast<std::size_t>(to_.channels());
    if (to_.bits == 16) {
        // Indexing by 16-bit samples keeps the same formula as the 8-bit branch.
        auto* d = reinterpret_cast<std::uint16_t*>(dst);
        for (std::size_t i = 0; i < count; ++i) {
            d[i * channels + channels - 1] = 65535;
        }
    } else {
        for (std::size_t i = 0; i < count; ++i) {
            dst[i * channels + channels - 1] = 255;
        }
    }
}

}  // namespace trelmo
