// Opening regular files without blocking.
#include "base/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "base/atomic_file.h"

namespace trelmo {

OpenedRegularFile open_regular_file(const std::string& path) {
    OpenedRegularFile result;
    // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        result.error = errno != 0 ? errno : EIO;
        return result;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        result.error = errno != 0 ? errno : EIO;
    } else if (S_ISDIR(st.st_mode)) {
        result.error = EISDIR;
    } else if (!S_ISREG(st.st_mode)) {
        result.not_regular = true;
    } else {
        // Reads of a regular file wait for the disk as usual.
        const int flags = ::fcntl(fd, F_GETFL);
        if (flags == -1 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == -1) {
            result.error = errno != 0 ? errno : EIO;
        } else {
            result.fd = fd;
            result.size = static_cast<std::uint64_t>(st.st_size);
            return result;
        }
    }
    (void)::close(fd);
    return result;
}

std::string open_failure_reason(const OpenedRegularFile& opened) {
    if (opened.not_regular) {
        return "not a regular file";
    }
    return system_reason(opened.error != 0 ? opened.error : EIO);
}

}  // namespace trelmo
