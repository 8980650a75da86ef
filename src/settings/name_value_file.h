// The one reader and writer of the programs' small state files of "name?value" lines (the
// remembered folders, the workshop's state). Each file gives its values their own meaning.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "base/line_end.h"

namespace trelmo {

struct NameValue {
    std::string name;
    std::string value;
    bool operator==(const NameValue&) const = default;
};
using NameValues = std::vector<NameValue>;

// The most a state file may hold; far more than any holds.
inline constexpr std::size_t kNameValueFileMaxBytes = std::size_t{1} << 20;

// The lines of `file` that name something, in order: the name runs to the first "?" and is
// trimmed of white space, the value is the rest of the line as it stands. A line without a "?"
// or with an empty name is passed over. A missing file gives none. A file that is there but
// cannot be read (a folder in its place, no permission, an I/O error, a FIFO or a device, more
// than kNameValueFileMaxBytes) throws Error naming the file and the reason, so that what it
// holds is never lost to the defaults.
NameValues read_name_values(const std::filesystem::path& file);

// Writes one "name?value" line per entry, in order, replacing the file atomically. An entry
// whose name or value holds a line end is left out: it would be read back as other lines.
// Throws Error with the system's reason when the file cannot be written.
void write_name_values(const std::filesystem::path& file, const NameValues& entries,
                       LineEnd line_end = LineEnd::Platform);

}  // namespace trelmo
