// A nested event loop that ends when a frame or the main window is destroyed.
#include "dialogs/getjob/job_form_wait.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QObject>
#include <QPointer>

namespace trelmo {

void wait_until_destroyed(QObject* frame, QObject* root) {
    QPointer<QObject> frame_alive(frame);
    QPointer<QObject> root_alive(root);
    if (!frame_alive || (root != nullptr && !root_alive)) {
        return;
    }
    QEventLoop loop;
    QObject::connect(frame, &QObject::destroyed, &loop, &QEventLoop::quit);
    if (root != nullptr) {
        QObject::connect(root, &QObject::destroyed, &loop, &QEventLoop::quit);
    }
    loop.exec();
}

void run_pending_events() {
    QCoreApplication::processEvents();
}

}  // namespace trelmo
