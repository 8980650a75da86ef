// Reading and writing "name?value" lines.
#include "settings/name_value_file.h"

#include <cerrno>
#include <string_view>
#include <system_error>

#include "base/atomic_file.h"
#include "base/error.h"
#include "base/message_text.h"
#include "base/text_file.h"

namespace trelmo {

namespace {

// Loads and saves ordered name and value pairs as text. Loading settles what stands at the path
// first, then takes the bytes in one read and cuts them into entries; saving builds the full text
// in memory before the file is touched. Repeated names stay separate entries, so the caller
// decides which one counts.
[[noreturn]] void fail_read(const std::filesystem::path& file, const std::string& reason) {
    throw Error("Cannot read " + quoted_path_for_message(file.string()) + ": " + reason + ".");
}

bool holds_line_end(const std::string& s) {
    return s.find_first_of("\r\n") != std::string::npos;
}

}  // namespace

NameValues read_name_values(const std::filesystem::path& file) {
    NameValues entries;
    std::error_code ec;
    const std::filesystem::file_status status = std::filesystem::status(file, ec);
    // Tested before `ec`, which may be set for a missing file too; the other order would turn a
    // first run into an error.
    if (status.type() == std::filesystem::file_type::not_found) {
        return entries;
    }
    if (ec) {
        fail_read(file, system_reason(ec.value()));
    }
    if (status.type() == std::filesystem::file_type::directory) {
        fail_read(file, system_reason(EISDIR));
    }
    std::string bytes;
    if (const auto failure = read_whole_file(file.string(), kNameValueFileMaxBytes, bytes)) {
        fail_read(file, *failure);
    }
    for (const std::string_view line : split_lines(bytes)) {
        // Only the first "?" splits: "a?b?c" gives the name "a" and the value "b?c".
        const std::size_t mark = line.find('?');
        if (mark == std::string_view::npos) {
            continue;
        }
        std::string name(trim_space(line.substr(0, mark)));
        if (!name.empty()) {
            entries.push_back({std::move(name), std::string(line.substr(mark + 1))});
        }
    }
    return entries;
}

void write_name_values(const std::filesystem::path& file, const NameValues& entries,
                       LineEnd line_end) {
    const char* const eol = line_end_text(line_end);
    std::string text;
    for (const NameValue& e : entries) {
        if (holds_line_end(e.name) || holds_line_end(e.value)) {
            continue;
        }
        text += e.name;
        text += '?';
        text += e.value;
        text += eol;
    }
    write_file_atomically(file.string(), text);
}

}  // namespace trelmo
