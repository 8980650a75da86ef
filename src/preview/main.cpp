// trelmo-preview: shows what the eye sees through the lens sheet on a print, before it is
// printed.
//   trelmo-preview [--views N] [--sequence DIR] JOBFILE PRINT
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <iostream>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/version.h"
#include "preview/preview_args.h"
#include "preview/preview_window.h"

namespace {

std::vector<std::string> arguments(int argc, char** argv) {
    return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
}

// Prints the help or the version when the command asks for it; returns whether it did.
bool answer_help_or_version(const trelmo::PreviewCommand& command) {
    if (command.help) {
        std::cout << trelmo::kPreviewHelp << std::flush;
        return true;
    }
    if (command.version) {
        std::cout << "trelmo-preview " << trelmo::kVersion << std::endl;
        return true;
    }
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    // --help and --version are answered before the window toolkit starts, so that they work
    // without a display. A command line the toolkit has to read first (-platform, -style ...)
    // is parsed again once it has taken its own options.
    try {
        if (answer_help_or_version(trelmo::parse_preview_args(arguments(argc, argv)))) {
            return 0;
        }
    } catch (const trelmo::Error&) {
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName("Trelmo preview");
    trelmo::PreviewCommand command;
    try {
        command = trelmo::parse_preview_args(arguments(argc, argv));
    } catch (const trelmo::Error& e) {
        std::cerr << "trelmo-preview: " << e.what() << '\n' << trelmo::kPreviewUsage << std::endl;
        return 2;
    }
    if (answer_help_or_version(command)) {
        return 0;
    }
    try {
        // A print of gigapixels takes seconds to read: say so meanwhile.
        auto* reading = new QLabel(
            QStringLiteral("Reading %1 ...").arg(QString::fromStdString(command.args.print)));
        reading->setWindowTitle(QStringLiteral("Trelmo preview"));
        reading->setMargin(24);
        reading->show();
        QApplication::setOverrideCursor(Qt::WaitCursor);
        QApplication::processEvents();
        trelmo::PreviewModel model;
        try {
            model = trelmo::open_preview(command.args);
        } catch (...) {
            QApplication::restoreOverrideCursor();
            delete reading;
            throw;
        }
        QApplication::restoreOverrideCursor();
        delete reading;
        trelmo::PreviewWindow window(std::move(model), QString::fromStdString(command.args.print));
        window.show();
        return app.exec();
    } catch (const std::exception& e) {
        QMessageBox::critical(nullptr, QStringLiteral("Trelmo preview"),
                              QString::fromStdString(e.what()));
        return 1;
    }
}
