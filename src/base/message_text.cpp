// Quoting a user's text inside a message.
#include "base/message_text.h"

namespace trelmo {

namespace {

// Makes user text and paths fit for a message: control bytes become question marks and long input
// is shortened with an ellipsis, without cutting through a UTF-8 character. Quoted text loses its
// end, while a path loses its middle, so its start and file name side stay visible.
bool is_control(unsigned char c) {
    return c < 0x20 || c == 0x7F;
}

bool is_utf8_continuation(unsigned char c) {
    // Continuation bytes have the top bits 10: 0xA9 gives 0x80, but the lead byte 0xC3 gives 0xC0.
    return (c & 0xC0) == 0x80;
}

void append_shown(std::string& out, std::string_view text) {
    for (const char c : text) {
        out.push_back(is_control(static_cast<unsigned char>(c)) ? '?' : c);
    }
}

}  // namespace

std::string quoted_for_message(std::string_view text) {
    std::size_t keep = text.size();
    const bool cut = keep > kQuotedTextMax;
    if (cut) {
        keep = kQuotedTextMax;
        // Do not split a UTF-8 sequence: back off to the byte that starts it.
        while (keep > 0 && is_utf8_continuation(static_cast<unsigned char>(text[keep]))) {
            --keep;
        }
    }
    std::string q = "\"";
    for (std::size_t i = 0; i < keep; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        q.push_back(is_control(c) ? '?' : text[i]);
    }
    if (cut) {
        q += "...";
    }
    q.push_back('"');
    return q;
}

std::string path_for_message(std::string_view path) {
    std::string shown;
    if (path.size() <= kPathInMessageMax) {
        append_shown(shown, path);
        return shown;
    }
    constexpr std::string_view kGap = "...";
    constexpr std::size_t kHead = 60;
    // Head, gap and tail together fill the limit exactly.
    constexpr std::size_t kTail = kPathInMessageMax - kHead - kGap.size();
    std::size_t head = kHead;
    // path[head] is the first byte left out: if a two-byte character occupies bytes 59 and 60,
    // head drops to 59.
    while (head > 0 && is_utf8_continuation(static_cast<unsigned char>(path[head]))) {
        --head;
    }
    std::size_t tail_start = path.size() - kTail;
    // Moves forward, not back, so the result can only get shorter than the limit.
    while (tail_start < path.size() &&
           is_utf8_continuation(static_cast<unsigned char>(path[tail_start]))) {
        ++tail_start;
    }
    append_shown(shown, path.substr(0, head));
    shown += kGap;
    append_shown(shown, path.substr(tail_start));
    return shown;
}

std::string quoted_path_for_message(std::string_view path) {
    std::string q = "\"";
    q += path_for_message(path);
    q.push_back('"');
    return q;
}

}  // namespace trelmo
