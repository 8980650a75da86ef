// The platform description: system name, release and machine. Windows and macOS report
// their product version, other systems the kernel's uname.
#include "app/platform_description.h"

#include <QString>
#include <QSysInfo>

#if !defined(_WIN32)
#include <sys/utsname.h>
#endif

namespace trelmo {

std::string system_platform_description() {
#if defined(_WIN32)
    return "Windows-" + QSysInfo::productVersion().toStdString() + "-" +
           QSysInfo::kernelVersion().toStdString();
#else
    utsname names{};
    if (uname(&names) != 0) {
        return QSysInfo::kernelType().toStdString();
    }
#if defined(__APPLE__)
    return "macOS-" + QSysInfo::productVersion().toStdString() + "-" + names.machine;
#else
    return std::string(names.sysname) + "-" + names.release + "-" + names.machine;
#endif
#endif
}

std::string platform_tag(const std::string& description) {
    return description.substr(0, 5);
}

}  // namespace trelmo
