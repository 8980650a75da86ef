// The colour decisions for the views of a sequence, and the row-by-row conversion.
#include "imaging/view_colour.h"

#include <optional>

#include "base/message_text.h"
#include "base/parallel.h"
#include "imaging/image_ops.h"

namespace trelmo {

namespace {

// Every decision is made once, from the view's pixel format, Lab flag and profile, and stored as a
// list of steps; after that only pixels move. plan_step picks the two profiles for one step and
// words its message, and ColourBringing chains one or two such steps, or none. bring_into runs
// each step over the whole image on the workers, while ColourBringing::convert takes a single row
// through all of them. Messages are pushed during planning, so constructing a ColourBringing
// already reports the conversion, even if no row follows.
std::string quoted(const std::string& name) {
    return quoted_path_for_message(name);
}

// The depth is carried over and alpha survives except in CMYK, which has no alpha variant here:
// 16-bit RGBA becomes 16-bit LA for grey, but plain 16-bit CMYK for a CMYK print.
PixelFormat format_in(ColourSpace space, PixelFormat from) {
    const bool alpha = from.has_alpha();
    switch (space) {
        case ColourSpace::grey:
            return PixelFormat{alpha ? ColorType::LA : ColorType::L, from.bits};
        case ColourSpace::cmyk:
            return PixelFormat{ColorType::CMYK, from.bits};
        default:
            return PixelFormat{alpha ? ColorType::RGBA : ColorType::RGB, from.bits};
    }
}

// The standard profile of a colour space; CMYK has none.
std::vector<std::uint8_t> standard_profile(ColourSpace space) {
    switch (space) {
        case ColourSpace::rgb:
            return srgb_profile();
        case ColourSpace::grey:
            return grey_profile();
        case ColourSpace::lab:
            return lab_profile();
        default:
            return {};
    }
}

std::string standard_profile_name(ColourSpace space) {
    switch (space) {
        case ColourSpace::rgb:
            return "sRGB";
        case ColourSpace::grey:
            return "the standard grey profile";
        case ColourSpace::lab:
            return "the standard Lab profile";
        default:
            return "no profile";
    }
}

// Every row of `image` through `convert` into a new image of `to`, in bands on the workers.
template <typename Convert>
Image convert_rows(const Image& image, PixelFormat to, Convert convert) {
    Image out(image.width(), image.height(), to);
    // Each row is written only to its own row of `out`, so the workers need no lock. `convert`
    // itself runs on several threads at once and must not change shared state.
    parallel_rows(image.height(), 16, [&](std::size_t first, std::size_t end) {
        for (std::size_t y = first; y < end; ++y) {
            convert(image.row(y), out.row(y), image.width());
        }
    });
    return out;
}

}  // namespace

ColourTarget print_colour_target(const DecodedImage& first, const std::string& name,
                                 ColourMessages& messages) {
    ColourTarget target;
    target.space = colour_space_of(first.image.format());
    if (first.icc_profile.empty()) {
        return target;
    }
    const ColourSpace profile_space = profile_colour_space(first.icc_profile);
    // Both tests are needed: a profile can name the right colour space and still not serve as the
    // destination of a transform.
    if (profile_space == target.space &&
        profile_usable_as_target(first.icc_profile, target.space)) {
        target.icc_profile = first.icc_profile;
        return target;
    }
    // A profile of the right space, or of a space classed as `other`, gets the general wording;
    // otherwise the message names both spaces, as for an RGB profile on a CMYK image.
    const std::string why =
        profile_space == target.space || profile_space == ColourSpace::other
            ? "cannot be used for its " + colour_space_name(target.space) + " pixels"
            : "is for " + colour_space_name(profile_space) + " but the print is " +
                  colour_space_name(target.space);
    messages.warnings.push_back("The colour profile of " + quoted(name) + " " + why +
                                ": the print is written without it.");
    return target;
}

bool needs_bringing(PixelFormat format, bool lab, const ColourTarget& target) {
    const ColourSpace from_space = lab ? ColourSpace::lab : colour_space_of(format);
    // Grey into RGB and RGB into grey count as matching, whereas Lab into RGB or grey into CMYK
    // must be converted.
    const bool grey_or_rgb = [](ColourSpace s) {
        return s == ColourSpace::grey || s == ColourSpace::rgb;
    }(from_space) && (target.space == ColourSpace::grey || target.space == ColourSpace::rgb);
    return !(from_space == target.space || grey_or_rgb);
}

namespace {

// One conversion of bring_into: what it does to a row, and the view's profile afterwards.
ColourStep plan_step(PixelFormat from, bool lab, const std::vector<std::uint8_t>& icc_profile,
                     const ColourTarget& target, const std::string& name,
                     ColourMessages& messages) {
    const ColourSpace from_space = lab ? ColourSpace::lab : colour_space_of(from);
    ColourStep step;
    step.from = from;
    step.to = format_in(target.space, from);

    std::vector<std::uint8_t> dest = target.icc_profile;
    std::string dest_name = "the print's profile";
    // The standard profile stands in for a missing one, except for CMYK, where `dest` stays empty
    // and no transform can be built below.
    if (dest.empty()) {
        dest = standard_profile(target.space);
        dest_name = standard_profile_name(target.space);
    }

    // The source profile: the view's own when LittleCMS can convert from it into the print,
    // else the standard one of its colour space.
    std::string source_name = "its own profile";
    // A Lab view skips this block, so a profile attached to it is ignored and the standard Lab
    // profile is taken further down.
    if (from_space != ColourSpace::lab && !icc_profile.empty()) {
        if (!dest.empty()) {
            step.transform =
                ColourTransform::try_make(from, from_space, icc_profile, step.to, dest);
        }
        // With a destination, the attempt to build the transform is itself the test of the
        // profile. Without one nothing was attempted, so the profile is judged alone, and a usable
        // one causes no warning although the ink formula follows.
        const bool usable =
            dest.empty() ? profile_usable_for(icc_profile, from_space) : step.transform.has_value();
        if (!usable) {
            messages.warnings.push_back("The colour profile of " + quoted(name) +
                                        " cannot be used for its " + colour_space_name(from_space) +
                                        " pixels.");
        }
    }
    // Reached when the view has no profile or its own failed. An RGB view without a profile, going
    // into a CMYK print that has one, is converted here from sRGB to the print's profile.
    if (!step.transform) {
        const std::vector<std::uint8_t> source = standard_profile(from_space);
        source_name = standard_profile_name(from_space);
        if (!source.empty() && !dest.empty()) {
            step.transform.emplace(from, from_space, source, step.to, dest);
        }
    }

    if (!step.transform) {
        // A CMYK side without a profile: nothing describes its inks.
        // The file is named once: as the CMYK side itself, or as the view converted.
        const std::string which =
            dest.empty() ? "the print is CMYK without a usable colour profile, so " + quoted(name)
                         : quoted(name) + " is CMYK without a usable colour profile, so it";
        messages.warnings.push_back("Colour: " + which + " is converted from " +
                                    colour_space_name(from_space) + " to " +
                                    colour_space_name(target.space) + " by the plain ink formula.");
    } else {
        messages.notes.push_back("Colour: " + quoted(name) + " converted from " +
                                 colour_space_name(from_space) + " (" + source_name + ") to " +
                                 colour_space_name(target.space) + " (" + dest_name +
                                 "), perceptual intent.");
    }
    // In a print without a profile, the converted view carries the standard one, such as sRGB, and
    // a following step takes that as its source.
    step.profile = target.icc_profile.empty() ? dest : target.icc_profile;
    return step;
}

}  // namespace

void ColourStep::convert(const std::uint8_t* src, std::uint8_t* dst, std::size_t count) const {
    if (transform) {
        transform->convert_row(src, dst, count);
    } else {
        convert_row(src, from, dst, to, count);
    }
}

ColourBringing::ColourBringing(PixelFormat format, bool lab,
                               const std::vector<std::uint8_t>& icc_profile,
                               const ColourTarget& target, const std::string& name,
                               ColourMessages& messages)
    : format_(format), profile_(icc_profile) {
    const ColourSpace from_space = lab ? ColourSpace::lab : colour_space_of(format);
    if (!needs_bringing(format, lab, target)) {
        return;
    }
    // The ink formula sees only a pixel format, which does not tell that the samples are Lab, so a
    // direct step would misread them. The default ColourTarget is RGB without a profile, which
    // makes the first step end in sRGB at the same depth.
    if (from_space == ColourSpace::lab && target.space == ColourSpace::cmyk &&
        !profile_usable_for(target.icc_profile, ColourSpace::cmyk)) {
        // Nothing describes the print's inks: Lab goes to sRGB first, then by the ink formula.
        steps_.push_back(plan_step(format, true, icc_profile, ColourTarget{}, name, messages));
        // plan_step finishes before push_back can move the vector's storage, so the reference to
        // the first step's profile stays valid while it is used.
        steps_.push_back(plan_step(steps_[0].to, false, steps_[0].profile, target, name, messages));
    } else {
        steps_.push_back(plan_step(format, lab, icc_profile, target, name, messages));
    }
    format_ = steps_.back().to;
    profile_ = steps_.back().profile;
}

void ColourBringing::convert(const std::uint8_t* src, std::uint8_t* dst, std::size_t count) {
    // Expects at least one step, since the first is read without asking whether the list is empty.
    if (steps_.size() == 1) {
        steps_[0].convert(src, dst, count);
        return;
    }
    // The buffer is sized for the format between the steps: 1000 pixels of 8-bit RGB take 3000
    // bytes. It is a member, reused from row to row, which is why two callers cannot share one
    // object.
    between_.resize(count * steps_[0].to.bytes_per_pixel());
    steps_[0].convert(src, between_.data(), count);
    steps_[1].convert(between_.data(), dst, count);
}

void bring_into(DecodedImage& view, const ColourTarget& target, const std::string& name,
                ColourMessages& messages) {
    const ColourBringing bringing(view.image.format(), view.lab, view.icc_profile, target, name,
                                  messages);
    if (bringing.steps().empty()) {
        return;
    }
    // The steps are run directly because their convert is const, unlike ColourBringing::convert
    // with its shared buffer. Each pass fills a new image before the old one is replaced, so
    // source and destination never overlap.
    for (const ColourStep& step : bringing.steps()) {
        view.image = convert_rows(
            view.image, step.to,
            [&](const std::uint8_t* s, std::uint8_t* d, std::size_t n) { step.convert(s, d, n); });
    }
    // The samples are no longer Lab; if the flag stayed set, a later call would convert them from
    // Lab again.
    view.lab = false;
    view.icc_profile = bringing.icc_profile();
}

}  // namespace trelmo
