// Calls across the toolkit's thread and one worker thread.
#include "app/gui_thread.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <atomic>
#include <exception>
#include <thread>

#include "app/input_hold.h"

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
    std::exception_ptr failure;
    std::atomic<bool> done{false};
    InputHold hold(window);
    QEventLoop loop;
    std::thread worker([&] {
        try {
            work();
        } catch (...) {
            failure = std::current_exception();
        }
        done = true;
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    while (!done) {
        loop.exec();
    }
    worker.join();
    // The input that has come in by now was made during the work: it is judged by what was
    // under the pointer then, before anything new is placed in the window.
    QCoreApplication::processEvents();
    hold.release();
    if (failure) {
        std::rethrow_exception(failure);
    }
}

}  // namespace trelmo
