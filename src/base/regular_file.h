// Opening a file that the program reads whole (an image, a job file, the remembered-folders
// file) so that the open itself cannot hang and only a regular file is read: a FIFO without
// a writer, a terminal or a device such as /dev/zero is refused instead of read without end.
#pragma once

#include <cstdint>
#include <string>

namespace trelmo {

struct OpenedRegularFile {
    int fd = -1;               // open for reading, blocking, close-on-exec; -1 on failure
    int error = 0;             // errno of the failure; EISDIR for a folder
    bool not_regular = false;  // the path names a FIFO, a device or a socket
    std::uint64_t size = 0;    // the file's size when it was opened

    bool ok() const { return fd >= 0; }
};

// Opens `path` for reading without waiting for a writer, then checks that what was opened is
// a regular file (a folder fails with EISDIR). The caller closes `fd`.
OpenedRegularFile open_regular_file(const std::string& path);

// The reason for a failed open, for messages: the system's text, or "not a regular file".
std::string open_failure_reason(const OpenedRegularFile& opened);

}  // namespace trelmo
