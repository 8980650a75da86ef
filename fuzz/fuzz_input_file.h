// Fuzz targets whose code under test reads files: the input is written to one temporary file
// per process, rewritten for every run.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace trelmo::fuzz {

// A file of this process named `name`, for a target's own fixed files.
inline std::string scratch_file(const char* name) {
    const char* dir = std::getenv("TMPDIR");
    return std::string(dir != nullptr ? dir : "/tmp") + "/trelmo-fuzz-" + std::to_string(getpid()) +
           "-" + name;
}

// The one input file of this process; the first call fixes its suffix.
inline const std::string& input_file(const char* suffix) {
    static const std::string path = [suffix] {
        const char* dir = std::getenv("TMPDIR");
        return std::string(dir != nullptr ? dir : "/tmp") + "/trelmo-fuzz-" +
               std::to_string(getpid()) + suffix;
    }();
    return path;
}

inline const std::string& write_input(const std::uint8_t* data, std::size_t size,
                                      const char* suffix) {
    const std::string& path = input_file(suffix);
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) {
        std::abort();
    }
    if (size != 0 && std::fwrite(data, 1, size, f) != size) {
        std::abort();
    }
    std::fclose(f);
    return path;
}

}  // namespace trelmo::fuzz
