// The free physical memory, read from the system (MemAvailable of /proc/meminfo).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace trelmo {

// The memory available to a new process in bytes, or nothing when the system does not say.
std::optional<std::uint64_t> available_memory_bytes(
    const std::string& meminfo_path = "/proc/meminfo");

// The MemAvailable line of a /proc/meminfo text, in bytes.
std::optional<std::uint64_t> parse_mem_available(const std::string& meminfo_text);

}  // namespace trelmo
