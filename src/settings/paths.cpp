// Reading and writing the remembered-folders file.
//
// Each line is a name, a "?" and a folder. The name runs to the first "?", the folder from
// there to the second "?" or the end of the line; both are trimmed of white space. A line
// without a "?" names nothing and is passed over. Only a missing file means the defaults: a
// file that is there but cannot be read is an error, since start-up writes the record back
// at once and would otherwise replace the user's folders with the defaults. So is a FIFO or a
// device in its place, and a file over 1 MB: the file holds two lines of folders.
#include "settings/paths.h"

#include <cerrno>
#include <string_view>
#include <system_error>
#include <utility>

#include "base/atomic_file.h"
#include "base/error.h"
#include "base/message_text.h"
#include "base/text_file.h"

namespace trelmo {

namespace {

bool names_regular_file(const std::filesystem::path& p) {
    std::error_code ec;
    return !p.empty() && std::filesystem::is_regular_file(p, ec);
}

// A path that names an existing regular file stands for the folder that holds it.
std::filesystem::path folder_of(const std::filesystem::path& p) {
    return names_regular_file(p) ? p.parent_path() : p;
}

// The most the file may hold; far more than two lines of folders.
constexpr std::size_t kPathsFileMaxBytes = std::size_t{1} << 20;

[[noreturn]] void fail_read(const std::filesystem::path& paths_file, const std::string& reason) {
    throw Error("Cannot read " + quoted_path_for_message(paths_file.string()) + ": " + reason +
                ".");
}

[[noreturn]] void fail_read(const std::filesystem::path& paths_file, int err) {
    fail_read(paths_file, system_reason(err));
}

// The entries of the file, a later line replacing an earlier one of the same name. A file
// that does not exist gives no entries.
Paths read_entries(const std::filesystem::path& paths_file) {
    Paths table;
    std::error_code ec;
    const std::filesystem::file_status status = std::filesystem::status(paths_file, ec);
    if (status.type() == std::filesystem::file_type::not_found) {
        return table;
    }
    if (ec) {
        fail_read(paths_file, ec.value());
    }
    if (status.type() == std::filesystem::file_type::directory) {
        fail_read(paths_file, EISDIR);
    }
    std::string bytes;
    if (const auto failure = read_whole_file(paths_file.string(), kPathsFileMaxBytes, bytes)) {
        fail_read(paths_file, *failure);
    }
    for (const std::string_view line : split_lines(bytes)) {
        const std::size_t mark = line.find('?');
        if (mark == std::string_view::npos) {
            continue;
        }
        const std::string_view rest = line.substr(mark + 1);
        const std::string name(trim_space(line.substr(0, mark)));
        const std::filesystem::path value(std::string(trim_space(rest.substr(0, rest.find('?')))));
        set_path(table, name, folder_of(value));
    }
    return table;
}

const PathEntry* find_entry(const Paths& paths, const std::string& name) {
    for (const PathEntry& e : paths) {
        if (e.name == name) {
            return &e;
        }
    }
    return nullptr;
}

}  // namespace

std::string path_text(const std::filesystem::path& folder) {
    if (folder.empty()) {
        return ".";
    }
    std::filesystem::path native = folder;
    native.make_preferred();
    return native.string();
}

Paths default_paths() {
    return {{"jobpath", {}}, {"outpath", {}}};
}

const std::filesystem::path& path_of(const Paths& paths, const std::string& name) {
    if (const PathEntry* e = find_entry(paths, name)) {
        return e->path;
    }
    throw Error("There is no remembered folder named \"" + name + "\".");
}

void set_path(Paths& paths, const std::string& name, std::filesystem::path value) {
    for (PathEntry& e : paths) {
        if (e.name == name) {
            e.path = std::move(value);
            return;
        }
    }
    paths.push_back({name, std::move(value)});
}

Paths openpaths(const Paths& files, const std::filesystem::path& paths_file) {
    const Paths table = read_entries(paths_file);
    Paths result;
    result.reserve(files.size());
    for (const PathEntry& f : files) {
        const PathEntry* e = find_entry(table, f.name);
        result.push_back({f.name, e != nullptr ? e->path : folder_of(f.path)});
    }
    return result;
}

void savepaths(const Paths& files, const std::filesystem::path& paths_file, LineEnd line_end) {
    const char* const eol = line_end_text(line_end);
    std::string text;
    for (const PathEntry& f : files) {
        text += f.name;
        text += '?';
        text += path_text(folder_of(f.path));
        text += eol;
    }
    write_file_atomically(paths_file.string(), text);
}

}  // namespace trelmo
