// Atomic file writing: a temporary file beside the target, flushed, then renamed over it.
//
// Temporary stand-in so that the job-file and remembered-folders writers can be built and
// tested; the full implementation of this header comes with the codecs.
#include "seq2print/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <utility>

#include "seq2print/error.h"

namespace trelmo {

std::string system_reason(int errnum) {
    return std::strerror(errnum);
}

AtomicFile::AtomicFile(std::string target) : target_(std::move(target)) {
    const std::filesystem::path t(target_);
    const std::filesystem::path folder = t.has_parent_path() ? t.parent_path() : ".";
    std::string name = ".";
    name += t.filename().string();
    name += ".XXXXXX";
    std::string pattern = (folder / name).string();
    fd_ = ::mkstemp(pattern.data());
    if (fd_ < 0) {
        throw Error("Cannot write \"" + target_ + "\": " + system_reason(errno));
    }
    temp_path_ = pattern;
}

AtomicFile::~AtomicFile() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
    if (!committed_ && !temp_path_.empty()) {
        ::unlink(temp_path_.c_str());
    }
}

void AtomicFile::write(const void* data, std::size_t size) {
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd_, p, size);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw Error("Cannot write \"" + target_ + "\": " + system_reason(errno));
        }
        p += n;
        size -= static_cast<std::size_t>(n);
    }
}

void AtomicFile::close_descriptor() {
    if (fd_ >= 0) {
        const int fd = fd_;
        fd_ = -1;
        if (::close(fd) != 0) {
            throw Error("Cannot write \"" + target_ + "\": " + system_reason(errno));
        }
    }
}

void AtomicFile::commit() {
    if (fd_ >= 0) {
        if (::fsync(fd_) != 0) {
            throw Error("Cannot write \"" + target_ + "\": " + system_reason(errno));
        }
        // mkstemp creates the file readable by its owner only; give it the usual rights.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        ::fchmod(fd_, 0666 & ~mask);
        close_descriptor();
    }
    if (::rename(temp_path_.c_str(), target_.c_str()) != 0) {
        throw Error("Cannot write \"" + target_ + "\": " + system_reason(errno));
    }
    committed_ = true;
}

void write_file_atomically(const std::string& path, const std::string& text) {
    AtomicFile file(path);
    file.write(text);
    file.commit();
}

}  // namespace trelmo
