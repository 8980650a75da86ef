// Colour management with LittleCMS: the colour space an ICC profile is made for, the
// standard profiles (sRGB, a grey with sRGB's tone curve, CIE L*a*b* D50), and row
// transforms from one colour space and profile into another, perceptual intent.
//
// Lab pixels travel in three-channel images (four with alpha) in LittleCMS's own encoding:
// 8 bits L 0 ... 255 for 0 ... 100 and a, b offset by 128; 16 bits L 0 ... 65535 for
// 0 ... 100 and a, b as (value + 128) * 257.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "imaging/pixel_format.h"

namespace trelmo {

enum class ColourSpace { grey, rgb, cmyk, lab, other };

// "grey", "RGB", "CMYK", "Lab" or "an unknown colour space", for messages.
std::string colour_space_name(ColourSpace space);

// The colour space of an image's samples: grey for L and LA, rgb for RGB and RGBA, cmyk.
ColourSpace colour_space_of(PixelFormat format);

// The data colour space in a profile's header; other for anything else, a profile too short
// to have a header included. An empty profile is other.
ColourSpace profile_colour_space(const std::vector<std::uint8_t>& profile);

// True when LittleCMS can open the profile and its header's device class is output (a
// printer or press profile, 'prtr'), the class a printing condition's profile has.
bool profile_is_output_class(const std::vector<std::uint8_t>& profile);

// The ICC version in the profile's header (2.1, 4.3 ...), or 0 when it cannot be opened.
double profile_version(const std::vector<std::uint8_t>& profile);

// The profile's description (its 'desc' tag, in English where it has several), or empty when
// it has none or cannot be opened.
std::string profile_description(const std::vector<std::uint8_t>& profile);

// True when LittleCMS can open the profile and its header says it is made for `space`.
// Opening reads only the header and the tag directory: a profile may pass and still hold no
// transform (profile_usable_as_target, ColourTransform::try_make).
bool profile_usable_for(const std::vector<std::uint8_t>& profile, ColourSpace space);

// True when the profile is usable for `space` and LittleCMS can build a transform into it:
// what a print's profile must allow so that views in other colour spaces can be brought
// into it.
bool profile_usable_as_target(const std::vector<std::uint8_t>& profile, ColourSpace space);

// The standard profiles, as ICC profile bytes made by LittleCMS.
std::vector<std::uint8_t> srgb_profile();
std::vector<std::uint8_t> grey_profile();  // D50 white, sRGB's tone curve
std::vector<std::uint8_t> lab_profile();   // CIE L*a*b*, D50

// A perceptual transform of rows from `from` pixels in `from_space` described by
// `from_profile` into `to` pixels described by `to_profile`. Both profiles must be usable
// for their colour spaces (Error otherwise). An alpha channel is copied when both formats
// have one, and made opaque when only `to` has one. Rows may be converted from several
// threads at once.
class ColourTransform {
  public:
    ColourTransform(PixelFormat from, ColourSpace from_space,
                    const std::vector<std::uint8_t>& from_profile, PixelFormat to,
                    const std::vector<std::uint8_t>& to_profile);

    // The same, or nothing when either profile is not usable for its colour space or
    // LittleCMS cannot build a transform from them (a profile cut short, tags that overlap
    // or do not fit its header).
    static std::optional<ColourTransform> try_make(PixelFormat from, ColourSpace from_space,
                                                   const std::vector<std::uint8_t>& from_profile,
                                                   PixelFormat to,
                                                   const std::vector<std::uint8_t>& to_profile);

    // Converts `count` pixels; src and dst must not overlap.
    void convert_row(const std::uint8_t* src, std::uint8_t* dst, std::size_t count) const;

  private:
    ColourTransform(PixelFormat from, PixelFormat to) : from_(from), to_(to) {}
    // Builds the transform; an empty transform_ when LittleCMS cannot.
    void build(ColourSpace from_space, const std::vector<std::uint8_t>& from_profile,
               const std::vector<std::uint8_t>& to_profile);

    PixelFormat from_;
    PixelFormat to_;
    bool fill_alpha_ = false;
    std::shared_ptr<void> transform_;
};

}  // namespace trelmo
