// Atomic file replacement: a temporary file beside the target, flushed to disk and renamed
// over it, so that the target always holds either its old content or the complete new one.
#include "base/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <random>
#include <system_error>

#include "base/background_flush.h"
#include "base/end_signal_removal.h"
#include "base/error.h"
#include "base/message_text.h"

namespace trelmo {

namespace {

[[noreturn]] void fail(const std::string& target, int errnum) {
    throw Error("Cannot write " + quoted_path_for_message(target) + ": " + system_reason(errnum) +
                ".");
}

// Six characters from [A-Za-z0-9], different on every call.
std::string random_suffix() {
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    thread_local std::mt19937_64 rng(
        std::random_device{}() ^
        static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
        (static_cast<std::uint64_t>(getpid()) << 32));
    std::string s(6, 'A');
    for (char& c : s) {
        c = alphabet[rng() % (sizeof alphabet - 1)];
    }
    return s;
}

// Flushes a folder's entry table, so that a rename survives a crash. Best effort: some file
// systems do not allow it, and the data of the file itself is already on disk.
void sync_folder(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        (void)::fsync(fd);
        (void)::close(fd);
    }
}

// The target's name as the temporary file's name carries it: cut, at a UTF-8 character
// boundary, so that "." + name + ".XXXXXX.tmp" stays within the 255 bytes that a file name
// may have on common file systems. A target whose own name is that long can then be written.
std::string name_for_temporary(const std::string& name) {
    constexpr std::size_t kNameMax = 255;
    constexpr std::size_t kAdded = std::char_traits<char>::length("..XXXXXX.tmp");
    if (name.size() + kAdded <= kNameMax) {
        return name;
    }
    std::size_t keep = kNameMax - kAdded;
    while (keep > 0 && (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80) {
        --keep;
    }
    return name.substr(0, keep);
}

std::string folder_of(const std::string& target) {
    const std::filesystem::path parent = std::filesystem::path(target).parent_path();
    return parent.empty() ? std::string(".") : parent.string();
}

}  // namespace

std::string system_reason(int errnum) {
    return std::error_code(errnum, std::generic_category()).message();
}

AtomicFile::AtomicFile(std::string target) : target_(std::move(target)) {
    const std::string folder = folder_of(target_);
    const std::string name = std::filesystem::path(target_).filename().string();
    if (name.empty()) {
        fail(target_, EISDIR);
    }
    // Created like any new file (mode 0666 less the umask), under a name that no other
    // writer uses; O_EXCL makes the name ours alone. Read and write: a writer may fix up
    // what its library wrote (the TIFF writer sets the exact resolutions afterwards).
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string candidate =
            folder + "/." + name_for_temporary(name) + "." + random_suffix() + ".tmp";
        int fd = -1;
        int err = 0;
        {
            // Made and recorded for removal with no end signal in between.
            const EndSignalHold hold;
            fd = ::open(candidate.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            err = errno;
            if (fd >= 0) {
                slot_ = remove_on_end_signal(candidate);
            }
        }
        if (fd >= 0) {
            fd_ = fd;
            temp_path_ = std::move(candidate);
            break;
        }
        if (err != EEXIST) {
            fail(target_, err);
        }
    }
    if (fd_ < 0) {
        fail(target_, EEXIST);
    }
    // A file that is being replaced keeps its permissions.
    struct stat st {};
    if (::stat(target_.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
        (void)::fchmod(fd_, st.st_mode & 07777);
    }
}

AtomicFile::~AtomicFile() {
    stop_flushing();
    if (fd_ >= 0) {
        (void)::close(fd_);
    }
    if (!committed_ && !temp_path_.empty()) {
        (void)::unlink(temp_path_.c_str());
    }
    keep_on_end_signal(slot_);
}

void AtomicFile::write(const void* data, std::size_t size) {
    if (fd_ < 0) {
        fail(target_, EBADF);
    }
    const auto* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd_, p, size);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            fail(target_, errno);
        }
        if (n == 0) {
            fail(target_, EIO);
        }
        p += n;
        size -= static_cast<std::size_t>(n);
        written_ += static_cast<std::uint64_t>(n);
    }
    start_writeback(written_);
}

void AtomicFile::start_writeback(std::uint64_t end) {
    // Writeback goes in blocks of 8 MiB; up to 64 MiB may be under way at once.
    constexpr std::uint64_t kBlock = std::uint64_t{8} << 20;
    constexpr std::uint64_t kInFlight = std::uint64_t{64} << 20;
    if (fd_ < 0 || end < started_ + kBlock) {
        return;
    }
#ifdef __linux__
    (void)::sync_file_range(fd_, static_cast<off_t>(started_), static_cast<off_t>(end - started_),
                            SYNC_FILE_RANGE_WRITE);
    started_ = end;
    if (started_ > waited_ + kInFlight) {
        const std::uint64_t upto = started_ - kInFlight;
        (void)::sync_file_range(
            fd_, static_cast<off_t>(waited_), static_cast<off_t>(upto - waited_),
            SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER);
        (void)::posix_fadvise(fd_, static_cast<off_t>(waited_), static_cast<off_t>(upto - waited_),
                              POSIX_FADV_DONTNEED);
        waited_ = upto;
    }
    // What the disk has may still sit in its cache; flushing it after every block, beside the
    // work (flushes asked for while one runs make one more), leaves the final flush only the
    // last blocks.
    if (started_ >= flushed_ + kBlock) {
        if (!flush_) {
            flush_ = std::make_unique<BackgroundFlush>(fd_);
        }
        flush_->request();
        flushed_ = started_;
    }
#else
    started_ = end;
#endif
}

void AtomicFile::stop_flushing() {
    if (flush_) {
        flush_->stop();
        flush_.reset();
    }
}

void AtomicFile::close_descriptor() {
    stop_flushing();
    if (fd_ >= 0) {
        const int fd = fd_;
        fd_ = -1;
        if (::close(fd) != 0 && errno != EINTR) {
            fail(target_, errno);
        }
    }
}

void AtomicFile::commit() {
    if (committed_) {
        return;
    }
    if (fd_ < 0) {
        // The writer closed the descriptor itself; reopen the file to flush it.
        fd_ = ::open(temp_path_.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd_ < 0) {
            fail(target_, errno);
        }
    }
    stop_flushing();
    if (::fsync(fd_) != 0 && errno != EINVAL) {
        fail(target_, errno);
    }
    // Some file systems report a failed write only when the file is closed.
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0 && errno != EINTR) {
        fail(target_, errno);
    }
    if (::rename(temp_path_.c_str(), target_.c_str()) != 0) {
        fail(target_, errno);
    }
    committed_ = true;
    keep_on_end_signal(slot_);
    slot_ = -1;
    sync_folder(folder_of(target_));
}

void write_file_atomically(const std::string& path, const std::string& text) {
    AtomicFile file(path);
    file.write(text);
    file.commit();
}

}  // namespace trelmo
