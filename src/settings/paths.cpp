// Reading and writing the remembered-folders file.
//
// Each line is a name, a "?" and a folder (settings/name_value_file.h reads and writes the
// lines). The name runs to the first "?", the folder from there to the second "?" or the end
// of the line; both are trimmed of white space. A line without a "?" names nothing and is
// passed over. Only a missing file means the defaults: a file that is there but cannot be read
// is an error, since start-up writes the record back at once and would otherwise replace the
// user's folders with the defaults. So is a FIFO or a device in its place, and a file over
// 1 MB: the file holds two lines of folders.
#include "settings/paths.h"

#include <string_view>
#include <system_error>
#include <utility>

#include "base/error.h"
#include "base/text_file.h"
#include "settings/name_value_file.h"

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

// The entries of the file, a later line replacing an earlier one of the same name; a folder
// runs to a second "?" or the end of the line and is trimmed. A file that does not exist
// gives no entries.
Paths read_entries(const std::filesystem::path& paths_file) {
    Paths table;
    for (const NameValue& line : read_name_values(paths_file)) {
        const std::string_view value = line.value;
        const std::filesystem::path folder(
            std::string(trim_space(value.substr(0, value.find('?')))));
        set_path(table, line.name, folder_of(folder));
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
    NameValues lines;
    lines.reserve(files.size());
    for (const PathEntry& f : files) {
        lines.push_back({f.name, path_text(folder_of(f.path))});
    }
    write_name_values(paths_file, lines, line_end);
}

}  // namespace trelmo
