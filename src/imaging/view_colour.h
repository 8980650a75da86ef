// Bringing the views of a sequence into the colour space of the print. The print takes the
// colour space of its first view (a Lab view gives an sRGB print) and that view's ICC
// profile when the profile is made for that colour space and LittleCMS can build transforms
// into it; a profile that is not is left out of the print, with a warning naming that view. A later
// view in another colour space (CMYK or Lab among grey or RGB views, grey, RGB or Lab among CMYK
// ones) is converted with LittleCMS, perceptual intent, from its own profile (the standard Lab
// profile for Lab, sRGB for RGB and a grey with sRGB's tone curve for grey when they have none, or
// one that LittleCMS cannot convert from, which is said in a warning) into the print's profile (or
// sRGB, or that grey, when the print has none). Grey and RGB views meet by the paste rules, with no
// conversion here. When a CMYK side has no usable profile the device formulas of paste are used
// instead, with a warning.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "imaging/codecs/image_file.h"
#include "imaging/colour_management.h"

namespace trelmo {

struct ColourTarget {
    ColourSpace space = ColourSpace::rgb;   // grey, rgb or cmyk
    std::vector<std::uint8_t> icc_profile;  // the print's profile; empty when it has none
};

// What happened to the colours of the views: notes of conversions made, warnings of
// profiles left out and of conversions without colour management.
struct ColourMessages {
    std::vector<std::string> notes;
    std::vector<std::string> warnings;
};

// The target of a print whose first view is `first` (already brought out of Lab), read from
// the file `name`. A profile that does not fit the view's colour space is left out, with a
// warning.
ColourTarget print_colour_target(const DecodedImage& first, const std::string& name,
                                 ColourMessages& messages);

// True when bring_into changes a view of `format` (holding Lab when `lab`) for `target`:
// false when the two colour spaces are the same, or both grey or RGB.
bool needs_bringing(PixelFormat format, bool lab, const ColourTarget& target);

// One conversion of a view's rows: by LittleCMS, or by the plain ink formula without one.
struct ColourStep {
    PixelFormat from;
    PixelFormat to;
    std::optional<ColourTransform> transform;
    std::vector<std::uint8_t> profile;  // the view's profile afterwards
    // Converts `count` pixels; src and dst must not overlap. Safe on several threads at once.
    void convert(const std::uint8_t* src, std::uint8_t* dst, std::size_t count) const;
};

// What bring_into does to a view, row by row, for a view whose rows come one after another:
// made from the view's header (its format, whether it holds Lab, its profile), it says to
// `messages` what bring_into says and converts each row as bring_into converts it.
class ColourBringing {
  public:
    ColourBringing(PixelFormat format, bool lab, const std::vector<std::uint8_t>& icc_profile,
                   const ColourTarget& target, const std::string& name, ColourMessages& messages);

    // The conversions, in order; none when the view needs none.
    const std::vector<ColourStep>& steps() const { return steps_; }
    // The rows' format and the view's profile after them.
    PixelFormat format() const { return format_; }
    const std::vector<std::uint8_t>& icc_profile() const { return profile_; }

    // Converts `count` pixels through every step; one caller at a time.
    void convert(const std::uint8_t* src, std::uint8_t* dst, std::size_t count);

  private:
    std::vector<ColourStep> steps_;
    PixelFormat format_;
    std::vector<std::uint8_t> profile_;
    std::vector<std::uint8_t> between_;  // a row between two steps
};

// Converts `view`, read from `name`, into `target`'s colour space when the two differ (see
// above). The image's depth is kept, and its alpha unless the target is CMYK. Afterwards the
// view's profile is the target's when a conversion took place.
void bring_into(DecodedImage& view, const ColourTarget& target, const std::string& name,
                ColourMessages& messages);

}  // namespace trelmo
