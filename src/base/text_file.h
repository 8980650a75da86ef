// Plain text files as the program reads them: the whole file at once, split into lines at LF,
// CR LF or CR, with white space trimmed where a format asks for it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace trelmo {

// Reads the whole file into `bytes`. Returns 0 on success, otherwise the errno value that
// says why the file could not be opened or read (`bytes` is then unspecified).
int read_whole_file(const std::string& path, std::string& bytes);

// The lines of a text, without their line ends. A line ends at LF, CR LF or CR; a final
// line end does not start another line, so "a\nb\n" and "a\nb" both have two lines.
std::vector<std::string_view> split_lines(std::string_view text);

// White space here is blank, tab, LF, CR, vertical tab and form feed.
bool is_space(char c);
std::string_view trim_space(std::string_view text);

}  // namespace trelmo
