// Checking that standard output took what the program printed.
#include "base/standard_output.h"

#include <cerrno>
#include <cstdio>
#include <iostream>
#include <string>

#include "base/atomic_file.h"

namespace trelmo {

// Flushes std::cout, then stdout, and turns lost output into a message on standard error and a
// failing exit status.
int flushed_exit_status(const char* program, int status) {
    // Clears any older errno, which would otherwise be reported as the reason.
    errno = 0;
    std::cout.flush();
    int reason = errno;
    bool lost = !std::cout;
    if (std::fflush(stdout) != 0) {
        lost = true;
        reason = errno;
    }
    // The error flag also reveals an earlier failed write when this flush succeeds.
    lost = lost || std::ferror(stdout) != 0;
    if (!lost) {
        return status;
    }
    std::cerr << program << ": cannot write to standard output"
              << (reason != 0 ? ": " + system_reason(reason) : std::string()) << "." << std::endl;
    // A failure status is kept: 0 becomes 1, 2 stays 2.
    return status == 0 ? 1 : status;
}

}  // namespace trelmo
