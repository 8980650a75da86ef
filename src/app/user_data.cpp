// Locating the per-user data folder through QStandardPaths.
#include "app/user_data.h"

#include <QCoreApplication>
#include <QStandardPaths>

#include "app/app_identity.h"

namespace trelmo {

// Works out the per-user paths without creating anything on disk; the two file functions only
// append a name to the folder they are given.
std::filesystem::path standard_user_data_folder() {
    // Both names must be set before writableLocation is called, because Qt builds AppDataLocation
    // from them.
    QCoreApplication::setOrganizationName("Kestivo");
    QCoreApplication::setApplicationName(kSoftname);
    return std::filesystem::path(
        QStandardPaths::writableLocation(QStandardPaths::AppDataLocation).toStdWString());
}

std::filesystem::path log_file_in(const std::filesystem::path& user_data) {
    return user_data / (std::string(kSoftname) + ".log");
}

std::filesystem::path paths_file_in(const std::filesystem::path& user_data) {
    return user_data / (std::string(kSoftname) + "_paths.txt");
}

}  // namespace trelmo
