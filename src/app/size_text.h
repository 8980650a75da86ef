// A number of bytes as messages show it: "512 bytes", "20.5 MB", "1.6 GB" (units of 1024).
#pragma once

#include <cstdint>
#include <string>

namespace trelmo {

std::string size_for_message(std::uint64_t bytes);

}  // namespace trelmo
