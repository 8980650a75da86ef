// Text from a user's files, and paths, quoted inside a message. A value copied from a job file
// can be a megabyte long or hold control bytes, and a file name can hold a line end or an
// escape sequence; the message must stay one short, readable line that does nothing to the
// terminal it is printed on.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace trelmo {

// The longest part of a value that a message quotes, in bytes.
inline constexpr std::size_t kQuotedTextMax = 40;

// `text` in double quotes for a message: control bytes, C1 controls and the marks that turn
// the text's direction (U+202E and its kin) become "?", and text longer than
// kQuotedTextMax bytes is cut at a character boundary and ends in "..." inside the quotes.
std::string quoted_for_message(std::string_view text);

// The longest path that a message shows, in bytes.
inline constexpr std::size_t kPathInMessageMax = 160;

// A path as a message shows it: control characters and direction marks become "?" (as in
// quoted_for_message), and a path longer than
// kPathInMessageMax bytes keeps its start and its end (where the file name is) with "..." in
// between, each part cut at a character boundary.
std::string path_for_message(std::string_view path);

// path_for_message in double quotes.
std::string quoted_path_for_message(std::string_view path);

}  // namespace trelmo
