// Plain text files as the program reads them: the whole file at once, when it is a regular
// file of a bounded size, split into lines at LF,
// CR LF or CR, with white space trimmed where a format asks for it.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace trelmo {

// Reads the whole file into `bytes`, which must be a regular file of at most `max_bytes`
// bytes. Returns nothing on success, otherwise the reason for a message (`bytes` is then
// unspecified): the system's reason ("Is a directory" for a folder), "not a regular file"
// for a FIFO or a device, or "the file is larger than N MB".
std::optional<std::string> read_whole_file(const std::string& path, std::size_t max_bytes,
                                           std::string& bytes);

// The lines of a text, without their line ends. A line ends at LF, CR LF or CR; a final
// line end does not start another line, so "a\nb\n" and "a\nb" both have two lines.
std::vector<std::string_view> split_lines(std::string_view text);

// White space here is blank, tab, LF, CR, vertical tab and form feed.
bool is_space(char c);
std::string_view trim_space(std::string_view text);

}  // namespace trelmo
