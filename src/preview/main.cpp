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

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName("Trelmo preview");
    const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    trelmo::PreviewCommand command;
    try {
        command = trelmo::parse_preview_args(args);
    } catch (const trelmo::Error& e) {
        std::cerr << "trelmo-preview: " << e.what() << '\n' << trelmo::kPreviewUsage << std::endl;
        return 2;
    }
    if (command.help) {
        std::cout << trelmo::kPreviewUsage << std::endl;
        return 0;
    }
    if (command.version) {
        std::cout << "trelmo-preview " << trelmo::kVersion << std::endl;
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
