// Reading and writing the remembered-folders file.
//
// Each line is a name, a "?" and a folder. The name runs to the first "?", the folder from
// there to the second "?" or the end of the line; both are trimmed of white space. The file
// is read at start-up, before anything could report a failure, so a line without a "?" and a
// file that cannot be read (or is no regular file, or is over 1 MB) are passed over rather
// than refused.
#include "Utilities/paths/paths.h"

#include <string_view>
#include <system_error>
#include <utility>

#include "base/atomic_file.h"
#include "base/error.h"
#include "base/text_file.h"

namespace trelmo {

namespace {

// The file holds two lines of folder paths; anything larger is not the program's file.
constexpr std::size_t kPathsFileMaxBytes = std::size_t{1} << 20;

bool names_regular_file(const std::filesystem::path& p) {
    std::error_code ec;
    return !p.empty() && std::filesystem::is_regular_file(p, ec);
}

// A path that names an existing regular file stands for the folder that holds it.
std::filesystem::path folder_of(const std::filesystem::path& p) {
    return names_regular_file(p) ? p.parent_path() : p;
}

// The entries of the file, a later line replacing an earlier one of the same name.
Paths read_entries(const std::filesystem::path& paths_file) {
    Paths table;
    if (!names_regular_file(paths_file)) {
        return table;
    }
    std::string bytes;
    if (read_whole_file(paths_file.string(), kPathsFileMaxBytes, bytes)) {
        return table;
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
        std::filesystem::path folder = folder_of(f.path);
        folder.make_preferred();
        text += f.name;
        text += '?';
        text += folder.empty() ? std::string(".") : folder.string();
        text += eol;
    }
    write_file_atomically(paths_file.string(), text);
}

}  // namespace trelmo
