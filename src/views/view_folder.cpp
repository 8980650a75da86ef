// The views' folder: a temporary folder beside it, moved or emptied into it at the end.
#include "views/view_folder.h"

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

namespace trelmo {

namespace fs = std::filesystem;

namespace {

[[noreturn]] void fail(const std::string& folder, const std::string& reason) {
    throw Error("Cannot write the views into " + quoted_path_for_message(folder) + ": " + reason +
                ".");
}

bool is_there(const fs::path& p) {
    std::error_code ec;
    return fs::symlink_status(p, ec).type() != fs::file_type::not_found;
}

}  // namespace

ViewFolder::ViewFolder(std::string folder, std::vector<std::string> names)
    : folder_(std::move(folder)), names_(std::move(names)) {
    const fs::path dir(folder_);
    std::error_code ec;
    if (is_there(dir)) {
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
    if (!fs::is_directory(parent, ec)) {
        fail(folder_, "its parent folder does not exist");
    }
    std::string name = dir.lexically_normal().filename().string();
    if (name.empty() || name == "." || name == "..") {
        name = "views";
    }
    std::string pattern = (parent / ("." + name + ".views-XXXXXX")).string();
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

void ViewFolder::commit() {
    const fs::path dir(folder_);
    if (!is_there(dir)) {
        if (::rename(temp_.c_str(), folder_.c_str()) == 0) {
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
    std::vector<std::string> moved;
    for (const std::string& name : names_) {
        const std::string from = path(name);
        const std::string to = (dir / name).string();
        // A hard link never replaces a file of that name.
        if (::link(from.c_str(), to.c_str()) != 0) {
            const int err = errno;
            for (const std::string& m : moved) {
                ::unlink(m.c_str());
            }
            fail(folder_, quoted_path_for_message(name) + ": " + system_reason(err));
        }
        moved.push_back(to);
    }
    std::error_code ec;
    fs::remove_all(temp_, ec);
    committed_ = true;
}

}  // namespace trelmo
