// Looking for the job file of a print in the print's folder.
#include "workshop/job_file_offer.h"

#include <filesystem>
#include <system_error>

#include "base/text_file.h"
#include "job/job_tables.h"

namespace trelmo {

namespace {

// A job file is nine short lines; a larger text file is something else.
constexpr std::size_t kMaxJobFileBytes = 64 * 1024;

// Lowers ASCII letters by hand, so ".TXT" passes whatever the locale.
bool has_txt_extension(const std::filesystem::path& p) {
    std::string ext = p.extension().string();
    for (char& c : ext) {
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    }
    return ext == ".txt";
}

}  // namespace

// Tests the name first, so that other files are not opened. The values after the colons are not
// looked at, and the fields may stand in any order.
bool looks_like_job_file(const std::string& path) {
    if (!has_txt_extension(path)) {
        return false;
    }
    std::string bytes;
    if (read_whole_file(path, kMaxJobFileBytes, bytes)) {
        return false;
    }
    // The lines are views into bytes, which must stay alive and unchanged while they are searched.
    const std::vector<std::string_view> lines = split_lines(bytes);
    for (const FieldDef& f : job_fields()) {
        bool found = false;
        for (const std::string_view line : lines) {
            const std::string_view t = trim_space(line);
            // The colon must follow the key directly: "hppi:600" counts, "hppi :600" does not. The
            // size test comes first and keeps the index within the line.
            if (t.size() > f.key.size() && t.substr(0, f.key.size()) == f.key &&
                t[f.key.size()] == ':') {
                found = true;
                break;
            }
        }
        if (!found) {
            return false;
        }
    }
    return true;
}

std::string offered_job_file(const std::string& print) {
    const std::filesystem::path p(print);
    std::filesystem::path folder = p.parent_path();
    // A bare file name has no parent path, and an empty path cannot be listed.
    if (folder.empty()) {
        folder = ".";
    }
    std::filesystem::path named = p;
    named.replace_extension(".txt");
    // A job file of the print's own name wins at once, however many others lie beside it.
    if (looks_like_job_file(named.string())) {
        return named.string();
    }
    std::error_code ec;
    std::string only;
    int found = 0;
    // The error code overloads keep an unreadable folder from throwing; it then simply offers
    // nothing.
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end;
         it.increment(ec)) {
        const std::string candidate = it->path().string();
        if (looks_like_job_file(candidate)) {
            only = candidate;
            ++found;
        }
    }
    return found == 1 ? only : std::string();
}

}  // namespace trelmo
