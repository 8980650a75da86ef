// libpng's error handling turned into ours, for the PNG reader and writer. libpng reports a
// fatal error through the error callback, which must not return: ours records the message
// and jumps back to the guarded call. libpng's warnings concern damaged or non-standard
// ancillary data it has already dealt with, and are dropped.
//
// The code run under `png_guarded` must hold no objects with destructors of their own while
// it calls into libpng: the jump skips them.
#pragma once

#include <png.h>

#include <csetjmp>
#include <cstring>
#include <exception>

namespace trelmo::codec {

struct PngTrap {
    char message[256] = {};
    bool truncated = false;            // the file ended before the image did
    int read_errno = 0;                // a failed read of the file, as errno
    std::exception_ptr write_failure;  // a failed write of the output file
};

inline void png_trap_error(png_structp png, png_const_charp message) {
    auto* trap = static_cast<PngTrap*>(png_get_error_ptr(png));
    if (trap->message[0] == '\0') {
        std::strncpy(trap->message, message != nullptr ? message : "", sizeof trap->message - 1);
    }
    png_longjmp(png, 1);
}

inline void png_trap_warning(png_structp, png_const_charp) {}

// Runs `step`; false when libpng failed inside it (the reason is in the trap).
template <typename Step>
bool png_guarded(png_structp png, Step&& step) {
    if (setjmp(png_jmpbuf(png)) != 0) {
        return false;
    }
    step();
    return true;
}

// libpng's limits on width and height, lifted to the largest the format allows.
constexpr png_uint_32 kPngMaxDimension = 0x7fffffff;

}  // namespace trelmo::codec
