// A QApplication that lives for the whole test program.
#include "app/qt_test_app.h"

#include <QApplication>
#include <QByteArray>
#include <QtGlobal>
#include <cstdio>

namespace trelmo::test {

namespace {

// The offscreen platform's notes about what it cannot do are not test output.
void quiet_handler(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (type == QtDebugMsg || type == QtInfoMsg || message.contains("propagateSizeHints")) {
        return;
    }
    std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
}

}  // namespace

void ensure_qt_app() {
    if (QApplication::instance() != nullptr) {
        return;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", QByteArray("offscreen"));
    }
    qInstallMessageHandler(quiet_handler);
    static int argc = 1;
    static char name[] = "test_app";
    static char* argv[] = {name, nullptr};
    // Never destroyed: Qt's own globals go away at exit after it.
    new QApplication(argc, argv);
}

}  // namespace trelmo::test
