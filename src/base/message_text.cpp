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

// The bytes of the character at `at` that a message must not print as they are: a control
// byte, a C1 control (U+0080 to U+009F, which terminals take for ESC sequences) or a mark that
// turns the direction of the text around it (U+061C, U+200E, U+200F, U+202A to U+202E,
// U+2066 to U+2069); 0 for any other character.
std::size_t hidden_length(std::string_view text, std::size_t at) {
    const auto byte = [&](std::size_t i) {
        return i < text.size() ? static_cast<unsigned char>(text[i]) : 0u;
    };
    const unsigned b0 = byte(at);
    if (is_control(static_cast<unsigned char>(b0))) {
        return 1;
    }
    const unsigned b1 = byte(at + 1);
    if ((b0 == 0xC2 && b1 >= 0x80 && b1 <= 0x9F) || (b0 == 0xD8 && b1 == 0x9C)) {
        return 2;
    }
    const unsigned b2 = byte(at + 2);
    if (b0 == 0xE2 && ((b1 == 0x80 && (b2 == 0x8E || b2 == 0x8F || (b2 >= 0xAA && b2 <= 0xAE))) ||
                       (b1 == 0x81 && b2 >= 0xA6 && b2 <= 0xA9))) {
        return 3;
    }
    return 0;
}

// `text` with each hidden character as "?".
void append_shown(std::string& out, std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t hidden = hidden_length(text, i);
        if (hidden > 0) {
            out.push_back('?');
            i += hidden;
        } else {
            out.push_back(text[i]);
            ++i;
        }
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
    append_shown(q, text.substr(0, keep));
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
