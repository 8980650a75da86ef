// Reading the free physical memory from the operating system.
#include "base/free_memory.h"

#include "base/error.h"

#if defined(_WIN32)
#include <windows.h>
#elif defined(__APPLE__)
#include <mach/mach.h>
#include <unistd.h>
#else
#include <unistd.h>
#include <fstream>
#include <sstream>
#include <string>
#endif

namespace trelmo {

// Asks the operating system how much physical memory is available now and returns it in bytes,
// through the one platform branch compiled in; a failed query ends in an Error.
std::uint64_t system_free_memory() {
#if defined(_WIN32)
    MEMORYSTATUSEX status{};
    // Windows requires the structure's size here before the call, which fails otherwise.
    status.dwLength = sizeof status;
    if (!GlobalMemoryStatusEx(&status)) {
        throw Error("The free memory of this computer cannot be read.");
    }
    return status.ullAvailPhys;
#elif defined(__APPLE__)
    vm_statistics64_data_t stats{};
    // Passed in as the room in stats, counted in integers rather than bytes.
    mach_msg_type_number_t count = HOST_VM_INFO64_COUNT;
    if (host_statistics64(mach_host_self(), HOST_VM_INFO64, reinterpret_cast<host_info64_t>(&stats),
                          &count) != KERN_SUCCESS) {
        throw Error("The free memory of this computer cannot be read.");
    }
    const auto page = static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
    // The cast comes first so that the sum and the product are computed in 64 bits.
    return (static_cast<std::uint64_t>(stats.free_count) + stats.inactive_count) * page;
#else
    std::ifstream meminfo("/proc/meminfo");
    std::string line;
    while (std::getline(meminfo, line)) {
        std::istringstream fields(line);
        std::string name;
        std::uint64_t kib = 0;
        // The extracted name keeps its colon; a line without a number after the name is passed
        // over.
        if (fields >> name >> kib && name == "MemAvailable:") {
            // The file counts in KiB: 2048 becomes 2097152 bytes.
            return kib * 1024;
        }
    }
    // Systems without /proc/meminfo or without MemAvailable.
    const long pages = sysconf(_SC_AVPHYS_PAGES);
    const long page = sysconf(_SC_PAGESIZE);
    // sysconf reports failure as -1; zero free pages is a valid answer.
    if (pages < 0 || page <= 0) {
        throw Error("The free memory of this computer cannot be read.");
    }
    return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(page);
#endif
}

}  // namespace trelmo
