// trelmo-preview: shows what the eye sees through the lens sheet on a print, before it is
// printed.
//   trelmo-preview [--views N] [--sequence DIR] JOBFILE PRINT
//
// The arguments are read and the job file and print opened before any window exists, so
// that a failure is told on standard error whatever the platform: from a script, offscreen
// or without a display the program then ends at once with status 1; on a screen the message
// is also shown in a box, and the program ends when the box is dismissed.
#include <QApplication>
#include <QMessageBox>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "base/command_line.h"
#include "base/error.h"
#include "base/standard_output.h"
#include "base/version.h"
#include "preview/display_available.h"
#include "preview/preview_args.h"
#include "preview/preview_window.h"

namespace {

// The message on standard error, and in a box when there is a screen for one.
int fail(int& argc, char** argv, const std::string& platform, const std::string& message) {
    std::cerr << "trelmo-preview: " << message << std::endl;
    if (trelmo::display_available(platform)) {
        QApplication app(argc, argv);
        QApplication::setApplicationName("Trelmo preview");
        QMessageBox::critical(nullptr, QStringLiteral("Trelmo preview"),
                              QString::fromStdString(message));
    }
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> all(argv + (argc > 0 ? 1 : 0), argv + argc);
    const trelmo::SplitArgs split = trelmo::split_qt_options(all);
    trelmo::PreviewCommand command;
    try {
        command = trelmo::parse_preview_args(split.own);
    } catch (const trelmo::Error& e) {
        return trelmo::usage_failure("trelmo-preview", e.what(), trelmo::kPreviewUsage, std::cerr);
    }
    if (command.help) {
        std::cout << trelmo::kPreviewHelp << std::flush;
        return trelmo::flushed_exit_status("trelmo-preview", 0);
    }
    if (command.version) {
        std::cout << "trelmo-preview " << trelmo::kVersion << std::endl;
        return trelmo::flushed_exit_status("trelmo-preview", 0);
    }
    trelmo::PreviewModel model;
    try {
        model = trelmo::open_preview(command.args);
    } catch (...) {
        const std::optional<std::string> message = trelmo::failure_message("this print");
        return message ? fail(argc, argv, split.platform, *message) : 1;
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName("Trelmo preview");
    trelmo::PreviewWindow window(std::move(model), QString::fromStdString(command.args.print));
    window.show();
    return app.exec();
}
