// Quoting a user's text inside a message.
#include "base/message_text.h"

namespace trelmo {

namespace {

bool is_control(unsigned char c) {
    return c < 0x20 || c == 0x7F;
}

bool is_utf8_continuation(unsigned char c) {
    return (c & 0xC0) == 0x80;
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

}  // namespace trelmo
