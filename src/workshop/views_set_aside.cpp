// Moving a folder's sequence aside and back.
#include "workshop/views_set_aside.h"

#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <system_error>

#include "base/error.h"
#include "base/message_text.h"

namespace trelmo {

namespace fs = std::filesystem;

// Moves a folder's sequence into a temporary folder beside it, then either brings it back or
// deletes it. The constructor works from the names sequence_files_in gives, where a name must
// match as a whole (12.jpg does, a12.jpg does not) and a folder that cannot be opened gives an
// empty list. From then on discard deletes the old files, while destruction without it runs
// put_back.
std::vector<std::string> sequence_files_in(const std::string& folder) {
    static const std::regex numbered("[0-9]+\\.(jpg|png|tif)|LR\\.txt|RL\\.txt");
    std::vector<std::string> names;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (it->is_regular_file(ec) && std::regex_match(name, numbered)) {
            names.push_back(name);
        }
    }
    std::sort(names.begin(), names.end());
    return names;
}

SetAside::SetAside(std::string folder) : folder_(std::move(folder)) {
    names_ = sequence_files_in(folder_);
    const fs::path f = fs::path(folder_).lexically_normal();
    const fs::path parent = f.has_parent_path() ? f.parent_path() : fs::path(".");
    std::string name = ".";
    name += f.filename().string();
    name += ".replaced-XXXXXX";
    std::string pattern = (parent / name).string();
    // mkdtemp fills in the six X's in place, so it needs a writable buffer and pattern then holds
    // the real name: for out/views, out/.views.replaced- and six characters.
    if (mkdtemp(pattern.data()) == nullptr) {
        throw Error("Cannot set the views of " + quoted_path_for_message(folder_) +
                    " aside: " + std::error_code(errno, std::generic_category()).message());
    }
    aside_ = pattern;
    for (std::size_t i = 0; i < names_.size(); ++i) {
        std::error_code ec;
        fs::rename(fs::path(folder_) / names_[i], fs::path(aside_) / names_[i], ec);
        if (ec) {
            // The destructor does not run when a constructor throws, hence the explicit put_back;
            // if the third rename fails, i is 2 and the first two names remain.
            names_.resize(i);  // those moved go back
            put_back();
            throw Error("Cannot set the views of " + quoted_path_for_message(folder_) +
                        " aside: " + ec.message());
        }
    }
}

SetAside::~SetAside() {
    if (!done_) {
        put_back();
    }
}

void SetAside::put_back() noexcept {
    for (const std::string& name : names_) {
        std::error_code ec;
        const fs::path back = fs::path(folder_) / name;
        if (!fs::exists(back, ec)) {
            fs::rename(fs::path(aside_) / name, back, ec);
        }
    }
    std::error_code ec;
    fs::remove_all(aside_, ec);
    done_ = true;
}

void SetAside::discard() {
    std::error_code ec;
    fs::remove_all(aside_, ec);
    // Keeps the destructor from running put_back.
    done_ = true;
}

}  // namespace trelmo
