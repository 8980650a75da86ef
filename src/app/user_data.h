// The per-user data folder: the system's application-data folder for the vendor "Kestivo"
// and the application "Trelmo", and the files the program keeps in it.
#pragma once

#include <filesystem>

namespace trelmo {

// For example ~/.local/share/Kestivo/Trelmo on Linux, %APPDATA%\Kestivo\Trelmo on Windows.
// Sets the application's organisation and name, from which the system derives the folder.
std::filesystem::path standard_user_data_folder();

// "Trelmo.log" and "Trelmo_paths.txt" in `user_data`.
std::filesystem::path log_file_in(const std::filesystem::path& user_data);
std::filesystem::path paths_file_in(const std::filesystem::path& user_data);

}  // namespace trelmo
