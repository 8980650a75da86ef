// Reading whole text files and splitting them into lines.
#include "base/text_file.h"

#include <unistd.h>

#include <cerrno>

#include "base/atomic_file.h"
#include "base/regular_file.h"

namespace trelmo {

namespace {

// Whole multiples of 2^20 are shown in MB and the rest in bytes, so no limit is rounded in the
// message: 2097152 gives "2 MB", 1500000 gives "1500000 bytes".
std::string size_limit_text(std::size_t max_bytes) {
    constexpr std::size_t kMB = std::size_t{1} << 20;
    return max_bytes % kMB == 0 ? std::to_string(max_bytes / kMB) + " MB"
                                : std::to_string(max_bytes) + " bytes";
}

}  // namespace

std::optional<std::string> read_whole_file(const std::string& path, std::size_t max_bytes,
                                           std::string& bytes) {
    const OpenedRegularFile opened = open_regular_file(path);
    // A failed open has already closed its descriptor, so this return has nothing to release. From
    // here on, failures are collected in `failure` so that the one close() below is reached.
    if (!opened.ok()) {
        return open_failure_reason(opened);
    }
    const std::string too_large = "the file is larger than " + size_limit_text(max_bytes);
    std::optional<std::string> failure;
    // Refuses by the size at opening, before any reading; `bytes` then keeps its old content.
    if (opened.size > max_bytes) {
        failure = too_large;
    } else {
        // The limit holds for the bytes read too: a file that grows meanwhile is caught.
        bytes.clear();
        char buf[65536];
        while (!failure) {
            const ssize_t n = ::read(opened.fd, buf, sizeof buf);
            if (n < 0) {
                // A read interrupted by a signal leaves `failure` empty, so the loop simply reads
                // again.
                if (errno != EINTR) {
                    failure = system_reason(errno);
                }
            } else if (n == 0) {
                break;
            } else if (bytes.size() + static_cast<std::size_t>(n) > max_bytes) {
                // The check comes before the append, so `bytes` never grows past the limit, while
                // a file of exactly `max_bytes` is accepted.
                failure = too_large;
            } else {
                bytes.append(buf, static_cast<std::size_t>(n));
            }
        }
    }
    (void)::close(opened.fd);
    return failure;
}

// The views point into `text`, whose characters must outlive them. Empty lines are kept:
// "a\r\n\nb" gives "a", "" and "b".
std::vector<std::string_view> split_lines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (c == '\n' || c == '\r') {
            lines.push_back(text.substr(start, i - start));
            // CR LF is skipped as one line end; taken singly, its LF would add an empty line.
            i += (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ? 2 : 1;
            start = i;
        } else {
            ++i;
        }
    }
    // Text after the last line end is a line of its own. When the text closes with a line end,
    // `start` equals the size and nothing is added.
    if (start < text.size()) {
        lines.push_back(text.substr(start));
    }
    return lines;
}

// A fixed set, so the result does not depend on the locale as std::isspace does, and negative char
// values are harmless.
bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// Returns a part of the same characters, without a copy; text of white space alone becomes empty.
std::string_view trim_space(std::string_view text) {
    while (!text.empty() && is_space(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && is_space(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

}  // namespace trelmo
