// The line end of the text files the program writes (job files, the remembered folders):
// the platform's own (CR LF on Windows, LF elsewhere) or a fixed one.
#pragma once

namespace trelmo {

enum class LineEnd { Platform, LF, CRLF };

inline const char* line_end_text(LineEnd line_end) {
    switch (line_end) {
        case LineEnd::LF:
            return "\n";
        case LineEnd::CRLF:
            return "\r\n";
        case LineEnd::Platform:
            break;
    }
#ifdef _WIN32
    return "\r\n";
#else
    return "\n";
#endif
}

}  // namespace trelmo
