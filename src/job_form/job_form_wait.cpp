// A nested event loop that ends when a frame or the main window goes.
#include "job_form/job_form_wait.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QObject>
#include <QPointer>

#include "job_form/job_form_window.h"

namespace trelmo {

void wait_until_destroyed(QObject* frame, QObject* root) {
    QPointer<QObject> frame_alive(frame);
    if (!frame_alive || (root != nullptr && !window_is_open(root))) {
        return;
    }
    QEventLoop loop;
    QObject::connect(frame, &QObject::destroyed, &loop, &QEventLoop::quit);
    on_window_gone(root, &loop, [&loop] { loop.quit(); });
    loop.exec();
}

void run_pending_events() {
    QCoreApplication::processEvents();
}

}  // namespace trelmo
