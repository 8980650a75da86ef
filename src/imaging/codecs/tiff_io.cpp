// The libtiff client procedures and error handlers declared in tiff_io.h.
#include "imaging/codecs/tiff_io.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>

namespace trelmo::codec {

namespace {

// The handle is the TiffIo address that tiff_open gives to libtiff as client data.
TiffIo& io_of(thandle_t handle) {
    return *static_cast<TiffIo*>(handle);
}

// Reads at io.offset, which stands in for the descriptor's own position, and loops because pread
// may return fewer bytes than asked. Gives the full size, a smaller count at the end of the file,
// or -1 on failure.
tmsize_t read_proc(thandle_t handle, void* buffer, tmsize_t size) {
    TiffIo& io = io_of(handle);
    auto* p = static_cast<char*>(buffer);
    tmsize_t done = 0;
    while (done < size) {
        const ssize_t n = ::pread(io.fd, p + done, static_cast<std::size_t>(size - done),
                                  static_cast<off_t>(io.offset));
        if (n < 0) {
            // An interrupted call moved nothing, so the same range is tried again.
            if (errno == EINTR) {
                continue;
            }
            // Only the first errno is kept, so later failures do not hide the original one.
            if (io.io_errno == 0) {
                io.io_errno = errno;
            }
            return -1;
        }
        if (n == 0) {
            // Lets the caller tell a truncated file from damaged data; libtiff itself sees only
            // the short count.
            io.hit_eof = true;
            break;
        }
        done += n;
        io.offset += static_cast<std::uint64_t>(n);
    }
    return done;
}

tmsize_t write_proc(thandle_t handle, void* buffer, tmsize_t size) {
    TiffIo& io = io_of(handle);
    const auto* p = static_cast<const char*>(buffer);
    tmsize_t done = 0;
    while (done < size) {
        const ssize_t n = ::pwrite(io.fd, p + done, static_cast<std::size_t>(size - done),
                                   static_cast<off_t>(io.offset));
        // A write of zero bytes sets no errno, so it is recorded as EIO and ends the loop, which
        // would otherwise spin without progress.
        if (n <= 0) {
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (io.io_errno == 0) {
                io.io_errno = n < 0 ? errno : EIO;
            }
            return -1;
        }
        done += n;
        io.offset += static_cast<std::uint64_t>(n);
    }
    return done;
}

// Gives 0 when fstat fails, without recording an errno.
std::uint64_t file_size(const TiffIo& io) {
    struct stat st {};
    if (::fstat(io.fd, &st) != 0) {
        return 0;
    }
    return static_cast<std::uint64_t>(st.st_size);
}

// Moves only io.offset; no system call is made except to find the size for SEEK_END. From offset
// 100, a step of -8 arrives as 2^64 - 8 and the sum wraps to 92. An unknown whence leaves the
// offset as it was.
toff_t seek_proc(thandle_t handle, toff_t offset, int whence) {
    TiffIo& io = io_of(handle);
    // Offsets wrap as unsigned numbers: libtiff passes a negative SEEK_CUR step that way.
    switch (whence) {
        case SEEK_SET:
            io.offset = offset;
            break;
        case SEEK_CUR:
            io.offset += offset;
            break;
        case SEEK_END:
            io.offset = file_size(io) + offset;
            break;
        default:
            return static_cast<toff_t>(-1);
    }
    return io.offset;
}

int close_proc(thandle_t) {
    return 0;
}  // the descriptor belongs to the caller

toff_t size_proc(thandle_t handle) {
    return file_size(io_of(handle));
}

// Returning 0 tells libtiff that no mapping is available, so it goes through read_proc.
int map_proc(thandle_t, void**, toff_t*) {
    return 0;
}  // no memory mapping: plain reads

void unmap_proc(thandle_t, void*, toff_t) {}

// Keeps the first message, since later ones are often consequences of it; vsnprintf cuts a long
// one to fit the buffer and terminates it.
void record(TiffIo& io, const char* format, va_list args) {
    if (!io.failed) {
        std::vsnprintf(io.message, sizeof io.message, format, args);
    }
    io.failed = true;
}

int error_handler(TIFF*, void* user_data, const char*, const char* format, va_list args) {
    record(*static_cast<TiffIo*>(user_data), format, args);
    return 1;  // handled: nothing goes to the global handler
}

// Returns 1 in both cases, so a dropped warning does not reach libtiff's global handler either.
int warning_handler(TIFF*, void* user_data, const char*, const char* format, va_list args) {
    TiffIo& io = *static_cast<TiffIo*>(user_data);
    // While the directory is read, warnings concern tags libtiff has already repaired or
    // ignored. While pixels are decoded they mean damaged data.
    if (io.warnings_are_errors) {
        record(io, format, args);
    }
    return 1;
}

}  // namespace

// The caller sets io.fd beforehand and keeps io alive and in place as long as the handle, because
// the callbacks and both message handlers hold its address. On failure the handle is null and
// io.message has the reason.
TiffHandle tiff_open(TiffIo& io, const char* name, const char* mode) {
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    if (options == nullptr) {
        io.failed = true;
        std::snprintf(io.message, sizeof io.message, "out of memory");
        return nullptr;
    }
    // The handlers are attached to this one handle, and before opening, so that errors met while
    // the first directory is read are recorded too.
    TIFFOpenOptionsSetErrorHandlerExtR(options, &error_handler, &io);
    TIFFOpenOptionsSetWarningHandlerExtR(options, &warning_handler, &io);
    TIFF* tif =
        TIFFClientOpenExt(name, mode, static_cast<thandle_t>(&io), &read_proc, &write_proc,
                          &seek_proc, &close_proc, &size_proc, &map_proc, &unmap_proc, options);
    TIFFOpenOptionsFree(options);
    // Used only when libtiff failed without reporting an error, so a more exact message is not
    // overwritten.
    if (tif == nullptr && !io.failed) {
        io.failed = true;
        std::snprintf(io.message, sizeof io.message, "no image directory could be read");
    }
    return TiffHandle(tif);
}

}  // namespace trelmo::codec
