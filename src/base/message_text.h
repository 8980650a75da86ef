// Text from a user's files quoted inside a message. A value copied from a job file can be a
// megabyte long or hold control bytes; the message must stay one short, readable line.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace trelmo {

// The longest part of a value that a message quotes, in bytes.
inline constexpr std::size_t kQuotedTextMax = 40;

// `text` in double quotes for a message: control bytes become "?", and text longer than
// kQuotedTextMax bytes is cut at a character boundary and ends in "..." inside the quotes.
std::string quoted_for_message(std::string_view text);

}  // namespace trelmo
