// What the workshop window remembers from one run to the next: the step last used and the
// folders last chosen at each step, as "name?value" lines in a file of its own in the per-user
// data folder ("Trelmo_workshop.txt"), apart from the main program's remembered folders.
#pragma once

#include <filesystem>
#include <map>
#include <string>

namespace trelmo {

inline const char* const kWorkshopStateFile = "Trelmo_workshop.txt";

// Entry names to values: "step" and one entry per remembered folder.
using WorkshopState = std::map<std::string, std::string>;

// The state file in the data folder `user_data`.
std::filesystem::path workshop_state_file_in(const std::filesystem::path& user_data);

// The entries of the file; a missing file gives none, lines without a "?" are passed over.
// Throws Error with the system's reason when the file exists but cannot be read.
WorkshopState read_workshop_state(const std::filesystem::path& file);

// Writes one "name?value" line per entry, replacing the file atomically (the folder is made
// when missing). Throws Error with the system's reason when it cannot be written.
void save_workshop_state(const std::filesystem::path& file, const WorkshopState& state);

// The value of `name`, or `fallback` when the state has none.
std::string state_value(const WorkshopState& state, const std::string& name,
                        const std::string& fallback = {});

}  // namespace trelmo
