// The window icon: a 32 x 32 RGBA PNG of the program's own artwork, carried in the code.
#pragma once

#include <cstdint>
#include <span>

namespace trelmo {

// The icon's PNG bytes.
std::span<const std::uint8_t> get_icon_32();

}  // namespace trelmo
