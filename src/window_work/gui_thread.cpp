// Calls across the toolkit's thread and the work's thread.
#include "window_work/gui_thread.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <exception>

#include "window_work/background_task.h"
#include "window_work/input_hold.h"

namespace trelmo {

namespace {

bool on_gui_thread() {
    const QCoreApplication* app = QCoreApplication::instance();
    return app == nullptr || QThread::currentThread() == app->thread();
}

}  // namespace

void call_on_gui_thread(const std::function<void()>& work) {
    if (on_gui_thread()) {
        work();
        return;
    }
    std::exception_ptr failure;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [&work, &failure] {
            try {
                work();
            } catch (...) {
                failure = std::current_exception();
            }
        },
        Qt::BlockingQueuedConnection);
    if (failure) {
        std::rethrow_exception(failure);
    }
}

void run_in_background(const std::function<void()>& work, QWidget* window) {
    InputHold hold(window);
    BackgroundTask task;
    QEventLoop loop;
    bool over = false;
    const auto end = [&loop, &over] {
        over = true;
        loop.quit();
    };
    QObject::connect(&task, &BackgroundTask::succeeded, &loop, end);
    QObject::connect(&task, &BackgroundTask::failed, &loop, end);
    QObject::connect(&task, &BackgroundTask::cancelled, &loop, end);
    QObject::connect(&task, &BackgroundTask::ended, &loop, end);
    // The caller's own cancel token and progress travel in `work`.
    task.start([&work](const CancelToken&, Progress&) { work(); });
    while (!over) {
        loop.exec();
    }
    // The input that has come in by now was made during the work: it is judged by what was
    // under the pointer then, before anything new is placed in the window.
    QCoreApplication::processEvents();
    hold.release();
    if (task.failure()) {
        std::rethrow_exception(task.failure());
    }
}

}  // namespace trelmo
