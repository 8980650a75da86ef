// Keeping the print aside and saving it from there.
#include "app/kept_print.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "app/image_release.h"
#include "app/size_text.h"
#include "base/atomic_file.h"
#include "base/error.h"
#include "base/message_text.h"
#include "imaging/codecs/codec.h"
#include "imaging/codecs/row_sink.h"

namespace trelmo {

namespace {

// Holds one computed print from the engine's run until it is saved or dropped. open() comes first:
// it stores the write options and settles where the rows go, and whether temporary_ is set then
// decides which way save() takes. A print in a file is renamed, copied or decoded row by row into
// a new encoder, while discard() ends whichever form exists. A failed system call that stops a
// save surfaces as Error through the helper here, which receives errno as an argument so that
// building the message cannot change it.
[[noreturn]] void fail_write(const std::string& path, int errnum) {
    throw Error("Cannot write " + quoted_path_for_message(path) + ": " + system_reason(errnum) +
                ".");
}

// A bare "print.tif" has an empty parent, which stat() and statvfs() would reject, so it becomes
// "."; "/a/print.tif" gives "/a".
std::string folder_of(const std::string& path) {
    const std::filesystem::path parent = std::filesystem::path(path).parent_path();
    return parent.empty() ? std::string(".") : parent.string();
}

// Flushes a folder's entries, so that a rename survives a crash; best effort.
void sync_folder(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        (void)::fsync(fd);
        (void)::close(fd);
    }
}

// Gives the file at `path` the permissions of the regular file at `replaced`, when there is one.
// Through the file's descriptor: the process's umask is never touched, as other threads may
// be creating files meanwhile.
void keep_mode_of(const std::string& replaced, const std::string& path) {
    struct stat earlier {};
    if (::stat(replaced.c_str(), &earlier) != 0 || !S_ISREG(earlier.st_mode)) {
        return;
    }
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        (void)::fchmod(fd, earlier.st_mode & 07777);
        (void)::close(fd);
    }
}

// The rows of the print written into an image in memory, for a print no folder has room for.
class MemoryWriter final : public ImageWriter {
  public:
    MemoryWriter(Image& image, std::size_t width, std::size_t height, PixelFormat format)
        : ImageWriter("", width, height, format), image_(image) {
        image_ = Image(width, height, format);
    }

  private:
    void append_rows(const std::uint8_t* rows, std::size_t count, std::size_t stride) override {
        // rows_written() has to be the count before this block: with 100 rows in and 16 arriving,
        // they land in rows 100 to 115. The source advances by `stride`, but only row_bytes() are
        // copied, so padding is dropped.
        for (std::size_t r = 0; r < count; ++r) {
            std::memcpy(image_.row(rows_written() + r), rows + r * stride, row_bytes());
        }
    }
    void complete() override {}

    Image& image_;
};

std::uint64_t free_bytes_in(const std::filesystem::path& folder) {
    struct statvfs vfs {};
    if (::statvfs(folder.c_str(), &vfs) != 0) {
        return 0;
    }
    return static_cast<std::uint64_t>(vfs.f_bavail) * vfs.f_frsize;
}

// The writer of the temporary file, whose failures say that the print did not fit there.
class TemporaryFileWriter final : public ImageWriter {
  public:
    TemporaryFileWriter(std::unique_ptr<ImageWriter> file, std::filesystem::path folder,
                        std::uint64_t bytes)
        : ImageWriter("", file->width(), file->height(), file->format()),
          file_(std::move(file)),
          folder_(std::move(folder)),
          bytes_(bytes) {}

  private:
    void append_rows(const std::uint8_t* rows, std::size_t count, std::size_t stride) override {
        try {
            file_->write_rows(rows, count, stride);
        } catch (const Cancelled&) {
            throw;
        } catch (const Error&) {
            throw TemporaryPrintFull(folder_, bytes_, free_bytes_in(folder_));
        }
    }
    void complete() override {
        try {
            file_->finish();
        } catch (const Cancelled&) {
            throw;
        } catch (const Error&) {
            throw TemporaryPrintFull(folder_, bytes_, free_bytes_in(folder_));
        }
    }

    std::unique_ptr<ImageWriter> file_;
    std::filesystem::path folder_;
    std::uint64_t bytes_;
};

// Encodes the rows of the temporary TIFF into a writer for `out`, as they are read.
class EncodingSink final : public RowSink {
  public:
    // The arguments are kept as references, so they must outlive the sink.
    EncodingSink(const std::string& out, const WriteOptions& options, Progress& progress,
                 const CancelToken& cancel)
        : out_(out), options_(options), progress_(progress), cancel_(cancel) {}

    bool begin(const DecodedHeader& header) override {
        // The writer waits until here because its size and format come from the decoded header.
        writer_ = open_image_writer(out_, header.width, header.height, header.format, options_);
        return true;
    }
    void put_rows(std::size_t y, std::size_t count, const std::uint8_t* rows) override {
        cancel_.check();
        // The stride passed is row_bytes(), so the decoded rows must lie packed without padding.
        writer_->write_rows(rows, count, writer_->row_bytes());
        progress_.update(static_cast<double>(y + count) / static_cast<double>(writer_->height()));
    }
    void finish() { writer_->finish(); }

  private:
    const std::string& out_;
    const WriteOptions& options_;
    Progress& progress_;
    const CancelToken& cancel_;
    std::unique_ptr<ImageWriter> writer_;
};

}  // namespace

TemporaryPrintFull::TemporaryPrintFull(const std::filesystem::path& folder, std::uint64_t needed,
                                       std::uint64_t free)
    : Error("There is no room for the print's temporary copy in " +
            quoted_path_for_message(folder.string()) + " (" + size_for_message(needed) +
            " needed, " + size_for_message(free) + " free)."),
      folder_(folder) {}

KeptPrint::KeptPrint(std::vector<std::filesystem::path> folders,
                     std::function<std::uint64_t()> free_memory)
    : folders_(std::move(folders)), free_memory_(std::move(free_memory)) {}

KeptPrint::~KeptPrint() {
    discard();
}

std::unique_ptr<ImageWriter> KeptPrint::open(std::size_t width, std::size_t height,
                                             PixelFormat format, const WriteOptions& options) {
    discard();  // a run made again starts from nothing
    options_ = options;
    // The file's bytes: the pixels and a little for the TIFF's tags and profile.
    bytes_ = static_cast<std::uint64_t>(width) * height * format.bytes_per_pixel() +
             options.icc_profile.size() + (std::uint64_t{1} << 20);
    const std::filesystem::path folder = folder_with_room(folders_, bytes_);
    if (!folder.empty()) {
        try {
            return open_file(folder, width, height, format, options);
        } catch (const Error&) {
            temporary_.reset();  // this folder cannot take it after all: kept in memory
        }
    }
    return std::make_unique<MemoryWriter>(image_, width, height, format);
}

std::unique_ptr<ImageWriter> KeptPrint::open_file(const std::filesystem::path& folder,
                                                  std::size_t width, std::size_t height,
                                                  PixelFormat format, const WriteOptions& options) {
    temporary_ = std::make_unique<PrintTemporary>(folder);
    return std::make_unique<TemporaryFileWriter>(
        open_image_writer(temporary_->path(), width, height, format, options), folder, bytes_);
}

bool KeptPrint::memory_holds_it() const {
    return !free_memory_ || free_memory_() >= bytes_;
}

bool KeptPrint::fall_back(const TemporaryPrintFull& full) {
    discard();
    folders_.erase(std::remove(folders_.begin(), folders_.end(), full.folder()), folders_.end());
    if (!folder_with_room(folders_, bytes_).empty()) {
        return true;
    }
    folders_.clear();  // the memory, as when no folder had room
    return memory_holds_it();
}

std::filesystem::path KeptPrint::place() const {
    if (temporary_) {
        return std::filesystem::path(temporary_->path()).parent_path();
    }
    const std::filesystem::path folder = folder_with_room(folders_, bytes_);
    return folder;
}

void KeptPrint::save(const std::string& out, Progress& progress, const CancelToken& cancel) {
    if (in_memory()) {
        write_from_memory(out, progress, cancel);
        return;
    }
    if (!is_tiff_output(out)) {
        encode_again(out, progress, cancel);
        return;
    }
    struct stat from {};
    struct stat to_folder {};
    if (::stat(temporary_->path().c_str(), &from) == 0 &&
        ::stat(folder_of(out).c_str(), &to_folder) == 0 && from.st_dev == to_folder.st_dev) {
        cancel.check();
        // A file being replaced keeps its permissions, as every other write keeps them; a new
        // one has those the temporary file was created with (0666 less the umask).
        keep_mode_of(out, temporary_->path());
        if (::rename(temporary_->path().c_str(), out.c_str()) == 0) {
            sync_folder(folder_of(out));
            progress.update(1.0);
            return;
        }
        // One device number does not make one mount: across a bind mount rename refuses
        // (EXDEV), and the file is copied as to another disk.
        if (errno != EXDEV) {
            fail_write(out, errno);
        }
    }
    copy_file(out, progress, cancel);
}

void KeptPrint::copy_file(const std::string& out, Progress& progress,
                          const CancelToken& cancel) const {
    const int in = ::open(temporary_->path().c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        fail_write(out, errno);
    }
    // Closes the descriptor on every way out, including the throws below and a cancelled copy.
    struct Closer {
        int fd;
        ~Closer() { (void)::close(fd); }
    } closer{in};
    struct stat st {};
    if (::fstat(in, &st) != 0) {
        fail_write(out, errno);
    }
    const auto size = static_cast<std::uint64_t>(st.st_size);
    // The whole file must fit beside whatever the folder holds, before a byte is copied.
    struct statvfs vfs {};
    if (::statvfs(folder_of(out).c_str(), &vfs) == 0 &&
        static_cast<std::uint64_t>(vfs.f_bavail) * vfs.f_frsize < size) {
        fail_write(out, ENOSPC);
    }
    (void)::posix_fadvise(in, 0, 0, POSIX_FADV_SEQUENTIAL);
    // Until commit() the data is not at `out`, so leaving the loop by an exception keeps an
    // earlier file there.
    AtomicFile file(out);
    constexpr std::size_t kBlock = std::size_t{8} << 20;
    std::vector<char> buffer(kBlock);
    std::uint64_t done = 0;
    while (done < size) {
        cancel.check();
        // A read may return less than a block, so `done` grows by what arrived. With full reads a
        // 20 MiB file takes 8, 8 and 4 MiB, and progress goes 0.4, 0.8, 1.0.
        const ssize_t n = ::read(in, buffer.data(), buffer.size());
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            fail_write(out, errno);
        }
        if (n == 0) {
            fail_write(out, EIO);  // the temporary file was cut short
        }
        file.write(buffer.data(), static_cast<std::size_t>(n));
        done += static_cast<std::uint64_t>(n);
        (void)::posix_fadvise(in, 0, static_cast<off_t>(done), POSIX_FADV_DONTNEED);
        progress.update(static_cast<double>(done) / static_cast<double>(size));
    }
    file.commit();
}

void KeptPrint::write_from_memory(const std::string& out, Progress& progress,
                                  const CancelToken& cancel) const {
    std::unique_ptr<ImageWriter> writer =
        open_image_writer(out, image_.width(), image_.height(), image_.format(), options_);
    // Blocks of about 8 MiB, the copy's block: a cancel is heard within one of them.
    const std::size_t rows_per_block = std::max<std::size_t>(
        1, (std::size_t{8} << 20) / std::max<std::size_t>(1, image_.row_bytes()));
    for (std::size_t y = 0; y < image_.height(); y += rows_per_block) {
        cancel.check();
        const std::size_t rows = std::min(rows_per_block, image_.height() - y);
        writer->write_rows(image_.row(y), rows, image_.row_bytes());
        progress.update(static_cast<double>(y + rows) / static_cast<double>(image_.height()));
    }
    cancel.check();
    writer->finish();
}

void KeptPrint::encode_again(const std::string& out, Progress& progress,
                             const CancelToken& cancel) const {
    EncodingSink sink(out, options_, progress, cancel);
    read_image_rows(temporary_->path(), sink);
    // Reached only when all rows were read without an exception.
    sink.finish();
}

void KeptPrint::discard() {
    if (temporary_) {
        temporary_->remove();
        temporary_.reset();
    }
    if (!image_.empty()) {
        release_in_background(std::move(image_));
        // Leaves an empty image after the move, so a second call, such as the destructor's, finds
        // nothing to release.
        image_ = Image();
    }
}

}  // namespace trelmo
