// Checking an output name before a run, so that a run of minutes does not end in a failure
// that could have been known at its start.
#include "imaging/codecs/output_check.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <filesystem>

#include "base/atomic_file.h"
#include "base/error.h"
#include "base/message_text.h"
#include "imaging/codecs/codec.h"

namespace trelmo {

void check_output_name(const std::string& path) {
    if (!is_supported_output(path)) {
        throw Error(path_for_message(path) +
                    ": unsupported output format (use .tif, .tiff, .png, .jpg, .jpeg or .pdf)");
    }
    std::filesystem::path folder = std::filesystem::path(path).parent_path();
    if (folder.empty()) {
        folder = ".";
    }
    const std::string name = std::filesystem::path(path).filename().string();
    struct stat st {};
    int err = 0;
    if (::stat(folder.c_str(), &st) != 0) {
        err = errno;
    } else if (!S_ISDIR(st.st_mode)) {
        err = ENOTDIR;
    } else {
        long name_max = ::pathconf(folder.c_str(), _PC_NAME_MAX);
        if (name_max <= 0) {
            name_max = 255;
        }
        if (name.size() > static_cast<std::size_t>(name_max) || path.size() >= PATH_MAX) {
            err = ENAMETOOLONG;
        } else if (::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
            err = EISDIR;
        }
    }
    if (err != 0) {
        throw Error("Cannot write " + quoted_path_for_message(path) + ": " + system_reason(err) +
                    ".");
    }
    const AtomicFile probe(path);  // removed again as it goes out of scope
}

}  // namespace trelmo
