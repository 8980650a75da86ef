// The remembered folders: the folder of the last job file (`jobpath`) and of the last output
// image (`outpath`), kept from one run to the next in a small text file of "name?folder"
// lines.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "base/line_end.h"

namespace trelmo {

// An ordered record of entry names and their paths.
struct PathEntry {
    std::string name;
    std::filesystem::path path;
};
using Paths = std::vector<PathEntry>;

// `jobpath` and `outpath`, both the empty path (the current folder).
Paths default_paths();

// The path of an entry; throws Error when the record has no such entry.
const std::filesystem::path& path_of(const Paths& paths, const std::string& name);

// Replaces the path of an entry, or appends the entry when the record lacks it.
void set_path(Paths& paths, const std::string& name, std::filesystem::path value);

// The text form of a remembered folder, as the file holds it and the dialogs get it as their
// initial folder: the path with the platform's separators, "." for the empty path (the
// current folder).
std::string path_text(const std::filesystem::path& folder);

// The record `files` with each entry's folder taken from the file when it names the entry.
// A path that names an existing regular file stands for its parent folder. A missing file
// and lines without a "?" leave the defaults of `files`. A file that exists but cannot be
// read (a folder in its place, no permission, an I/O error) throws Error with the system's
// reason, so that the folders it holds are never lost to the defaults.
Paths openpaths(const Paths& files, const std::filesystem::path& paths_file);

// Writes one "name?folder" line per entry of `files`, in order, replacing the file
// atomically; the empty path is written ".". Throws Error with the system's reason when the
// file cannot be written.
void savepaths(const Paths& files, const std::filesystem::path& paths_file,
               LineEnd line_end = LineEnd::Platform);

}  // namespace trelmo
