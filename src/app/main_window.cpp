// Creating the main window. The icon is loaded from the PNG bytes in memory; no file is
// written for it.
#include "app/main_window.h"

#include <QGuiApplication>
#include <QIcon>
#include <QPixmap>
#include <QScreen>
#include <QString>
#include <QWidget>
#include <cmath>

#include "app/icon_32.h"
#include "job_form/job_form_pack.h"
#include "job_form/job_form_window.h"

namespace trelmo {

// Builds the top-level window and works out its place. getroot() takes the screen size from its
// caller, so primary_screen_size() has to run first when the primary screen is meant.
// centred_geometry() is plain arithmetic and touches no window.
WindowGeometry centred_geometry(QSize screen, int width, int height) {
    WindowGeometry g;
    g.width = width;
    g.height = height;
    // Halving as real numbers matters: screen 1366 and width 301 give 683 - 150.5 = 532.5, so 532,
    // where integer halves would give 533.
    g.x = static_cast<int>(std::trunc(screen.width() / 2.0 - width / 2.0));
    g.y = static_cast<int>(std::trunc(screen.height() / 2.0 - height / 2.0));
    return g;
}

QSize primary_screen_size() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    // Without a screen the 0 x 0 size makes centred positions negative: width 300 gives x = -150.
    return screen != nullptr ? screen->size() : QSize(0, 0);
}

QWidget* getroot(const JobPars& job_pars, QSize screen) {
    auto* root = new QWidget;
    root->setObjectName("root");
    // Qt deletes the window once a close is accepted, so the returned pointer must not be used
    // after that.
    root->setAttribute(Qt::WA_DeleteOnClose);
    watch_window_close(root);
    root->setWindowTitle(QString::fromStdString(job_pars.soft_name));

    const auto icon = get_icon_32();
    QPixmap pixmap;
    pixmap.loadFromData(icon.data(), static_cast<uint>(icon.size()), "PNG");
    root->setWindowIcon(QIcon(pixmap));
    window_layout(root);

    const WindowGeometry g = centred_geometry(screen, job_pars.width, job_pars.height);
    root->showNormal();
    root->resize(g.width, g.height);
    root->move(g.x, g.y);
    return root;
}

}  // namespace trelmo
