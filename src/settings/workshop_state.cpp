// Reading and writing the workshop's state file.
#include "settings/workshop_state.h"

#include <system_error>

#include "base/atomic_file.h"
#include "base/error.h"
#include "base/message_text.h"
#include "base/text_file.h"

namespace trelmo {

namespace {

// A state file is a few lines; anything larger is not one.
constexpr std::size_t kMaxStateBytes = 1 << 20;

}  // namespace

std::filesystem::path workshop_state_file_in(const std::filesystem::path& user_data) {
    return user_data / kWorkshopStateFile;
}

WorkshopState read_workshop_state(const std::filesystem::path& file) {
    WorkshopState state;
    std::error_code ec;
    if (std::filesystem::symlink_status(file, ec).type() == std::filesystem::file_type::not_found) {
        return state;
    }
    std::string bytes;
    if (const auto reason = read_whole_file(file.string(), kMaxStateBytes, bytes)) {
        throw Error("Cannot read " + quoted_path_for_message(file.string()) + ": " + *reason);
    }
    for (const std::string_view line : split_lines(bytes)) {
        const std::size_t mark = line.find('?');
        if (mark == std::string_view::npos || mark == 0) {
            continue;
        }
        state[std::string(line.substr(0, mark))] = std::string(line.substr(mark + 1));
    }
    return state;
}

void save_workshop_state(const std::filesystem::path& file, const WorkshopState& state) {
    std::error_code ec;
    if (!file.parent_path().empty()) {
        std::filesystem::create_directories(file.parent_path(), ec);
        if (ec) {
            throw Error("Cannot create the folder " +
                        quoted_path_for_message(file.parent_path().string()) + ": " + ec.message());
        }
    }
    std::string text;
    for (const auto& [name, value] : state) {
        // One entry per line: a line end inside a value would start another entry.
        if (value.find_first_of("\r\n") != std::string::npos) {
            continue;
        }
        text += name + "?" + value + "\n";
    }
    write_file_atomically(file.string(), text);
}

std::string state_value(const WorkshopState& state, const std::string& name,
                        const std::string& fallback) {
    const auto it = state.find(name);
    return it != state.end() ? it->second : fallback;
}

}  // namespace trelmo
