// The files the program flushed to stable storage, as a small shim sees them: this test
// program's own fsync and fdatasync note the file (device and inode) of each call, in order,
// and then make the system's call. So a test can tell a flushed, renamed file from a copy.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace trelmo::test {

struct FlushedFile {
    dev_t device = 0;
    ino_t inode = 0;
};

// The flushes noted since the last forget_flushes(), in order.
std::vector<FlushedFile> flushes();
void forget_flushes();

// The file or folder at `path` as the flushes name it (an empty one when it is not there).
FlushedFile file_at(const std::string& path);

bool operator==(const FlushedFile& a, const FlushedFile& b);

}  // namespace trelmo::test
