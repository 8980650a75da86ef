// The views' folder: a temporary folder on its disk, renamed to it or linked into it at the end.
#include "views/view_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <utility>

#include "base/atomic_file.h"
#include "base/end_signal_removal.h"
#include "base/error.h"
#include "base/message_text.h"
#include "base/process_umask.h"
#include "base/temporary_mark.h"

namespace trelmo {

namespace fs = std::filesystem;

namespace {

// The temporary folder inside a folder that exists, and the start of its name beside a new one.
constexpr const char* kInsidePrefix = ".views-";
constexpr const char* kBesideSuffix = ".views-";
// mkdtemp's "-XXXXXX" after the mark.
constexpr std::size_t kRandomPart = 7;

[[noreturn]] void fail(const std::string& folder, const std::string& reason) {
    throw Error("Cannot write the views into " + quoted_path_for_message(folder) + ": " + reason +
                ".");
}

// The link itself is examined, not its target, so a dangling symbolic link counts as there. So
// does a path that cannot be examined for a reason other than being absent.
bool is_there(const fs::path& p) {
    std::error_code ec;
    return fs::symlink_status(p, ec).type() != fs::file_type::not_found;
}

// `folder` without the slashes at its end ("out/" is "out"; "/" stays).
std::string without_trailing_slashes(std::string folder) {
    while (folder.size() > 1 && folder.back() == '/') {
        folder.pop_back();
    }
    return folder;
}

// Removes the temporary folders in `where` whose names start with `prefix` and carry the mark
// of a program on this host that is no longer running (ended by SIGKILL or a power cut).
void remove_stale(const fs::path& where, const std::string& prefix) {
    std::error_code ec;
    fs::directory_iterator it(where, ec);
    if (ec) {
        return;
    }
    std::vector<fs::path> stale;
    for (const fs::directory_entry& entry : it) {
        const std::string name = entry.path().filename().string();
        if (name.size() <= prefix.size() + kRandomPart || name.compare(0, prefix.size(), prefix) ||
            name[name.size() - kRandomPart] != '-') {
            continue;
        }
        const std::string mark =
            name.substr(prefix.size(), name.size() - kRandomPart - prefix.size());
        if (entry.is_directory(ec) && !entry.is_symlink(ec) && is_stale_mark(mark)) {
            stale.push_back(entry.path());
        }
    }
    for (const fs::path& p : stale) {
        fs::remove_all(p, ec);
    }
}

// Gives the folder `path` the mode that mkdir gives a new folder (0777 less the umask).
void give_new_folder_mode(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        (void)::fchmod(fd, 0777 & ~process_umask());
        (void)::close(fd);
    }
}

}  // namespace

ViewFolder::ViewFolder(std::string folder, std::vector<std::string> names)
    : folder_(std::move(folder)),
      target_(without_trailing_slashes(folder_)),
      names_(std::move(names)) {
    const fs::path dir(target_);
    std::error_code ec;
    existed_ = is_there(dir);
    if (existed_) {
        if (!fs::is_directory(dir, ec)) {
            fail(folder_, "it is not a folder");
        }
        for (const std::string& name : names_) {
            if (is_there(dir / name)) {
                fail(folder_, "it already holds " + quoted_path_for_message(name));
            }
        }
    }
    fs::path parent = dir.lexically_normal().parent_path();
    if (parent.empty()) {
        parent = ".";
    }
    if (!existed_ && !fs::is_directory(parent, ec)) {
        fail(folder_, "its parent folder does not exist");
    }
    std::string name = dir.lexically_normal().filename().string();
    if (name.empty() || name == "." || name == "..") {
        name = "views";
    }
    const std::string beside = "." + name + kBesideSuffix;
    remove_stale(parent, beside);
    if (existed_) {
        remove_stale(dir, kInsidePrefix);
    }
    // Inside the folder when it exists: on its own disk, where the user may write.
    std::string pattern = ((existed_ ? dir / kInsidePrefix : parent / beside).string()) +
                          temporary_mark() + "-XXXXXX";
    int made = 0;
    {
        // Made and recorded with no end signal in between.
        const EndSignalHold hold;
        if (::mkdtemp(pattern.data()) == nullptr) {
            made = errno;
        } else {
            signal_slot_ = remove_folder_on_end_signal(pattern);
        }
    }
    if (made != 0) {
        fail(folder_, system_reason(made));
    }
    temp_ = pattern;
}

ViewFolder::~ViewFolder() {
    if (!committed_) {
        std::error_code ec;
        fs::remove_all(temp_, ec);
    }
    keep_on_end_signal(signal_slot_);
}

std::string ViewFolder::path(const std::string& name) const {
    return temp_ + "/" + name;
}

std::string ViewFolder::shown(const std::string& name) const {
    return (fs::path(target_) / name).string();
}

void ViewFolder::commit() {
    if (!existed_ && !is_there(target_)) {
        give_new_folder_mode(temp_);
        if (::rename(temp_.c_str(), target_.c_str()) == 0) {
            keep_on_end_signal(signal_slot_);
            signal_slot_ = -1;
            committed_ = true;
            return;
        }
        if (errno != EEXIST && errno != ENOTEMPTY) {
            fail(folder_, system_reason(errno));
        }
        // Made meanwhile: its files go in one by one.
    }
    link_in();
}

void ViewFolder::link_in() {
    const fs::path dir(target_);
    std::vector<std::pair<std::string, std::string>> links;
    for (const std::string& name : names_) {
        links.emplace_back(path(name), (dir / name).string());
    }
    // From here until every file is in, an end signal takes back the links made.
    remove_moved_on_end_signal(signal_slot_, target_);
    std::size_t done = 0;
    int err = 0;
    for (; done < links.size(); ++done) {
        // A link is made whole or not at all before an end signal's handler looks.
        const EndSignalHold hold;
        // A hard link never replaces a file of that name.
        if (::link(links[done].first.c_str(), links[done].second.c_str()) != 0) {
            err = errno;
            break;
        }
    }
    if (err != 0) {
        for (std::size_t i = 0; i < done; ++i) {
            (void)::unlink(links[i].second.c_str());
        }
        remove_moved_on_end_signal(signal_slot_, "");
        fail(folder_, quoted_path_for_message(names_[done]) + ": " + system_reason(err));
    }
    remove_moved_on_end_signal(signal_slot_, "");
    std::error_code ec;
    fs::remove_all(temp_, ec);
    committed_ = true;
    keep_on_end_signal(signal_slot_);
    signal_slot_ = -1;
}

}  // namespace trelmo
