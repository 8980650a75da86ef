// Which profiles the colour management takes: a profile is usable for a colour space only
// when its header names that space and LittleCMS opens it, and usable as a print's profile
// only when LittleCMS can also build transforms into it. Hostile header fields are read as
// numbers, never as LittleCMS's enumeration.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "base/error.h"
#include "imaging/colour_management.h"
#include "support/colour_profiles.h"

namespace trelmo {
namespace {

std::vector<std::uint8_t> with_colour_space(std::vector<std::uint8_t> profile,
                                            std::uint32_t field) {
    for (int i = 0; i < 4; ++i) {
        profile[16 + static_cast<std::size_t>(i)] =
            static_cast<std::uint8_t>(field >> (24 - 8 * i));
    }
    return profile;
}

TEST(ColourManagement, AColourSpaceFieldOutsideTheKnownOnesIsNoColourSpace) {
    // Guards: a field of 0x80000000 or more made an out-of-range enumeration value (clang's
    // undefined-behaviour checker reported the load).
    const std::uint32_t fields[] = {0x80000000u, 0xFFFFFFFFu, 0x7FFFFFFFu, 0u, 0x52474221u};
    for (const std::uint32_t field : fields) {
        SCOPED_TRACE(field);
        const std::vector<std::uint8_t> p = with_colour_space(srgb_profile(), field);
        EXPECT_EQ(profile_colour_space(p), ColourSpace::other);
        for (const ColourSpace space : {ColourSpace::grey, ColourSpace::rgb, ColourSpace::cmyk,
                                        ColourSpace::lab, ColourSpace::other}) {
            EXPECT_FALSE(profile_usable_for(p, space));
            EXPECT_FALSE(profile_usable_as_target(p, space));
        }
        EXPECT_FALSE(ColourTransform::try_make(PixelFormat{ColorType::RGB, 8}, ColourSpace::rgb, p,
                                               PixelFormat{ColorType::RGB, 8}, srgb_profile()));
    }
}

TEST(ColourManagement, StandardAndMadeProfilesAreUsableForTheirOwnSpaceOnly) {
    struct Case {
        const char* name;
        std::vector<std::uint8_t> profile;
        ColourSpace space;
    };
    const Case cases[] = {
        {"sRGB", srgb_profile(), ColourSpace::rgb},
        {"grey", grey_profile(), ColourSpace::grey},
        {"CMYK", test::cmyk_profile(), ColourSpace::cmyk},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(profile_colour_space(c.profile), c.space);
        for (const ColourSpace space : {ColourSpace::grey, ColourSpace::rgb, ColourSpace::cmyk}) {
            EXPECT_EQ(profile_usable_for(c.profile, space), space == c.space);
            EXPECT_EQ(profile_usable_as_target(c.profile, space), space == c.space);
        }
    }
}

TEST(ColourManagement, AProfileCutShortOpensButGivesNoTransform) {
    // Guards: such a profile passed the opening check and the job then failed at the
    // conversion, naming the view being converted.
    const std::vector<std::uint8_t> good = test::cmyk_profile();
    const std::vector<std::uint8_t> cut(good.begin(), good.begin() + 300);
    ASSERT_TRUE(profile_usable_for(cut, ColourSpace::cmyk));
    EXPECT_FALSE(profile_usable_as_target(cut, ColourSpace::cmyk));
    const PixelFormat rgb{ColorType::RGB, 8};
    const PixelFormat cmyk{ColorType::CMYK, 8};
    EXPECT_FALSE(ColourTransform::try_make(rgb, ColourSpace::rgb, srgb_profile(), cmyk, cut));
    EXPECT_FALSE(ColourTransform::try_make(cmyk, ColourSpace::cmyk, cut, rgb, srgb_profile()));
    EXPECT_THROW(ColourTransform(rgb, ColourSpace::rgb, srgb_profile(), cmyk, cut), Error);
    EXPECT_TRUE(ColourTransform::try_make(rgb, ColourSpace::rgb, srgb_profile(), cmyk, good));
}

}  // namespace
}  // namespace trelmo
