// MemAvailable from /proc/meminfo.
#include "batch/free_memory.h"

#include <fstream>
#include <sstream>

namespace trelmo {

// Scans the meminfo text line by line for the key MemAvailable: and returns its value in bytes, or
// nothing when no line has it; available_memory_bytes hands it the whole file as one string.
std::optional<std::uint64_t> parse_mem_available(const std::string& meminfo_text) {
    std::istringstream in(meminfo_text);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string key;
        std::uint64_t value = 0;
        std::string unit;
        if (fields >> key >> value && key == "MemAvailable:") {
            fields >> unit;
            // 2048 kB becomes 2097152; without that unit the number counts as bytes.
            return unit == "kB" ? value * 1024 : value;
        }
    }
    return std::nullopt;
}

std::optional<std::uint64_t> available_memory_bytes(const std::string& meminfo_path) {
    std::ifstream in(meminfo_path);
    if (!in) {
        return std::nullopt;
    }
    std::ostringstream text;
    text << in.rdbuf();
    return parse_mem_available(text.str());
}

}  // namespace trelmo
