// ICC profiles made with LittleCMS for the colour tests, and LittleCMS's own conversions of
// single colours to compare the program's results with.
#pragma once

#include <cstdint>
#include <vector>

namespace trelmo::test {

// A simple CMYK output profile: inks as the plain formula of device CMYK over sRGB
// (each colour (1 - ink) * (1 - K)), black generated as what the colours lack in common.
std::vector<std::uint8_t> cmyk_profile();

// LittleCMS's perceptual conversion of one 8-bit colour: CMYK through `cmyk` into sRGB.
std::vector<int> srgb_of_cmyk(const std::vector<std::uint8_t>& cmyk, std::vector<int> inks);

// LittleCMS's perceptual conversion of one 8-bit sRGB colour into CMYK through `cmyk`.
std::vector<int> cmyk_of_srgb(const std::vector<std::uint8_t>& cmyk, std::vector<int> rgb);

}  // namespace trelmo::test
