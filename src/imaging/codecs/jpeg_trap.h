// libjpeg's error handling turned into ours, for the JPEG reader and writer. libjpeg reports
// a fatal error by calling error_exit, which must not return: ours records the message and
// jumps back to the guarded call. Warnings (corrupt data, a premature end of the file) are
// treated as errors, so a damaged file never yields a half-decoded image; only while the
// reader has said that it can do without what it is reading (the colour profile) is a
// warning kept and libjpeg left to go on.
//
// The code run under `jpeg_guarded` must hold no objects with destructors of their own
// while it calls into libjpeg: the jump skips them.
#pragma once

#include <csetjmp>
#include <cstdio>
// jpeglib.h needs size_t and FILE declared before it.
#include <jpeglib.h>

#include <jerror.h>

#include <exception>

namespace trelmo::codec {

struct JpegTrap {
    jpeg_error_mgr manager{};      // first member: libjpeg's pointer to it is a pointer to us
    jpeg_progress_mgr progress{};  // the decoder's watch for data that ends too early
    std::jmp_buf jump{};
    char message[JMSG_LENGTH_MAX] = {};
    bool truncated = false;         // the data ended before the image did
    bool warnings_allowed = false;  // a warning is kept in `warning`, not fatal
    char warning[JMSG_LENGTH_MAX] = {};
    int read_errno = 0;                // a failed read of the file, as errno
    std::exception_ptr write_failure;  // a failed write of the output file
};

inline void jpeg_trap_exit(j_common_ptr cinfo) {
    auto* trap = reinterpret_cast<JpegTrap*>(cinfo->err);
    if (trap->message[0] == '\0') {
        (*cinfo->err->format_message)(cinfo, trap->message);
        if (cinfo->err->msg_code == JWRN_JPEG_EOF) {
            trap->truncated = true;
        }
    }
    std::longjmp(trap->jump, 1);
}

inline void jpeg_trap_message(j_common_ptr cinfo, int level) {
    if (level < 0) {
        auto* trap = reinterpret_cast<JpegTrap*>(cinfo->err);
        if (!trap->warnings_allowed) {
            jpeg_trap_exit(cinfo);  // a warning: corrupt or missing data
        }
        if (trap->warning[0] == '\0') {
            (*cinfo->err->format_message)(cinfo, trap->warning);
        }
    }
    // Trace messages (level >= 0) are dropped.
}

inline jpeg_error_mgr* jpeg_trap_install(JpegTrap& trap) {
    jpeg_std_error(&trap.manager);
    trap.manager.error_exit = &jpeg_trap_exit;
    trap.manager.emit_message = &jpeg_trap_message;
    return &trap.manager;
}

// An arithmetic decoder that meets a marker inside a scan has come to the end of the scan's
// data, and decodes whatever is left of the scan from zero bits without a warning (its
// encoder leaves out final zero bytes, so the end of a scan may come early). A few hundred
// bytes claiming gigapixels would so decode into gigabytes of made-up pixels, and a file cut
// short and closed with an end marker would pass. A scan whose data ends before its last MCU
// row is therefore refused as truncated. A restart marker is no end: the data goes on after
// it. Huffman decoding needs no such check: libjpeg warns exactly when it runs out of data
// (and the trap refuses the file), while its read-ahead may reach the marker a little early.
// libjpeg calls the monitor after every MCU row that it takes in and before every call that
// reads scanlines.
inline void jpeg_trap_check_data_end(j_common_ptr common) {
    auto* cinfo = reinterpret_cast<j_decompress_ptr>(common);
    const int marker = cinfo->unread_marker;
    const bool restart = marker >= JPEG_RST0 && marker <= JPEG_RST0 + 7;
    if (cinfo->arith_code && marker != 0 && !restart &&
        cinfo->input_iMCU_row < cinfo->total_iMCU_rows) {
        WARNMS(cinfo, JWRN_JPEG_EOF);  // the trap turns this into a "truncated" failure
    }
}

inline void jpeg_trap_watch_data_end(j_decompress_ptr cinfo, JpegTrap& trap) {
    trap.progress.progress_monitor = &jpeg_trap_check_data_end;
    cinfo->progress = &trap.progress;
}

// Runs `step`; false when libjpeg failed inside it (the reason is in `trap`).
template <typename Step>
bool jpeg_guarded(JpegTrap& trap, Step&& step) {
    if (setjmp(trap.jump) != 0) {
        return false;
    }
    step();
    return true;
}

}  // namespace trelmo::codec
