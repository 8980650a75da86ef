// trelmo-workshop: the steps of a lenticular job around its print in one window, started from
// the desktop's menu without arguments, or from a file manager with a print to preview.
//   trelmo-workshop [PRINT] | --help | --version
#include <QApplication>
#include <QStandardPaths>
#include <filesystem>
#include <iostream>
#include <string>

#include "base/standard_output.h"
#include "base/version.h"
#include "job_form/job_form_qt_dialogs.h"
#include "settings/workshop_state.h"
#include "workshop/workshop_window.h"

namespace {

const char* const kUsage =
    "usage: trelmo-workshop [PRINT]\n       trelmo-workshop --help | --version";

// The per-user data folder the other programs use (organisation "Kestivo", application
// "Trelmo").
std::filesystem::path user_data_folder() {
    QCoreApplication::setOrganizationName("Kestivo");
    QCoreApplication::setApplicationName(trelmo::kSoftname);
    return std::filesystem::path(
        QStandardPaths::writableLocation(QStandardPaths::AppDataLocation).toStdWString());
}

}  // namespace

int main(int argc, char** argv) {
    std::string print;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--help" || a == "-h") {
            std::cout << kUsage << "\n\n"
                      << "Opens the Trelmo Workshop window: the pitch-test chart, views from one "
                         "picture,\nthe print of a job and its preview, without a terminal. "
                         "Given a PRINT, it\nopens on the preview of that print, with the job "
                         "file beside it.\n";
            return trelmo::flushed_exit_status("trelmo-workshop", 0);
        }
        if (a == "--version") {
            std::cout << "trelmo-workshop " << trelmo::kVersion << std::endl;
            return trelmo::flushed_exit_status("trelmo-workshop", 0);
        }
        if (a.rfind('-', 0) == 0 || !print.empty()) {
            std::cerr << "trelmo-workshop: unknown argument " << a << '\n' << kUsage << std::endl;
            return 2;
        }
        print = a;
    }
    QApplication app(argc, argv);
    const std::filesystem::path state_file = trelmo::workshop_state_file_in(user_data_folder());
    QApplication::setApplicationDisplayName(QStringLiteral("Trelmo Workshop"));
    trelmo::QtDialogBackend dialogs;
    trelmo::WorkshopWindow window(dialogs, state_file);
    window.show();
    if (!print.empty()) {
        window.open_print_file(QString::fromLocal8Bit(print.c_str()));
    }
    return app.exec();
}
