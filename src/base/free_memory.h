// The free physical memory of the machine at this moment, in bytes.
#pragma once

#include <cstdint>

namespace trelmo {

// Linux: MemAvailable of /proc/meminfo; Windows: the available physical memory; macOS: the
// free and inactive pages. Throws Error when the system does not tell.
std::uint64_t system_free_memory();

}  // namespace trelmo
