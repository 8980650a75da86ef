// The window program `trelmo`.
#include <QApplication>

#include "app/startup.h"

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    return trelmo::run_trelmo(trelmo::StartupConfig{});
}
