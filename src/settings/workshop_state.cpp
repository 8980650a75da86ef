// Reading and writing the workshop's state file.
#include "settings/workshop_state.h"

#include <system_error>

#include "base/error.h"
#include "base/message_text.h"
#include "settings/name_value_file.h"

namespace trelmo {

// Keeps the window's state as a map in memory and as a text file on disk, leaving the line format
// to the name and value functions. A caller builds the file's path, loads the map, looks values up
// with a fallback, and saves the whole map again.
std::filesystem::path workshop_state_file_in(const std::filesystem::path& user_data) {
    return user_data / kWorkshopStateFile;
}

WorkshopState read_workshop_state(const std::filesystem::path& file) {
    WorkshopState state;
    for (NameValue& line : read_name_values(file)) {
        // A later line replaces an earlier one of the same name.
        state[line.name] = std::move(line.value);
    }
    return state;
}

void save_workshop_state(const std::filesystem::path& file, const WorkshopState& state) {
    std::error_code ec;
    // A bare file name has an empty parent, so there is no folder to make.
    if (!file.parent_path().empty()) {
        std::filesystem::create_directories(file.parent_path(), ec);
        if (ec) {
            throw Error("Cannot create the folder " +
                        quoted_path_for_message(file.parent_path().string()) + ": " + ec.message());
        }
    }
    NameValues lines;
    for (const auto& [name, value] : state) {
        lines.push_back({name, value});
    }
    write_name_values(file, lines, LineEnd::LF);
}

std::string state_value(const WorkshopState& state, const std::string& name,
                        const std::string& fallback) {
    const auto it = state.find(name);
    return it != state.end() ? it->second : fallback;
}

}  // namespace trelmo
