// The work's thread, its outcome sorted by what it threw, and the progress read by a timer.
#include "window_work/background_task.h"

#include <QMetaObject>
#include <new>

#include "base/error.h"

namespace trelmo {

namespace {

constexpr int kProgressPollMs = 100;

}  // namespace

BackgroundTask::BackgroundTask(QObject* parent) : QObject(parent) {
    poll_.setInterval(kProgressPollMs);
    connect(&poll_, &QTimer::timeout, this, [this] { emit progressed(progress_.fraction()); });
}

BackgroundTask::~BackgroundTask() {
    cancel_and_wait();
}

void BackgroundTask::start(Work work) {
    join();  // a work that has ended but whose end has not been told yet
    token_.reset();
    progress_.reset();
    emit progressed(0.0);
    poll_.start();
    const unsigned generation = ++generation_;
    failure_ = nullptr;
    worker_ = std::thread([this, generation, work = std::move(work)] {
        Outcome outcome = Outcome::Done;
        QString message;
        std::exception_ptr failure;
        try {
            work(token_, progress_);
        } catch (const Cancelled&) {
            outcome = Outcome::Cancelled;
            failure = std::current_exception();
        } catch (const EndRequest&) {
            outcome = Outcome::Ended;
            failure = std::current_exception();
        } catch (const std::bad_alloc&) {
            outcome = Outcome::Failed;
            message = QStringLiteral("Not enough memory for this work.");
            failure = std::current_exception();
        } catch (const std::exception& e) {
            outcome = Outcome::Failed;
            message = QString::fromStdString(e.what());
            failure = std::current_exception();
        } catch (...) {
            // Not one of ours nor a standard one: a failure of this work all the same, never
            // the end of the program.
            outcome = Outcome::Failed;
            message = QStringLiteral("An unknown failure ended this work.");
            failure = std::current_exception();
        }
        // Told on the window's thread; dropped when the task is gone by then.
        QMetaObject::invokeMethod(
            this,
            [this, generation, outcome, message, failure] {
                finish(generation, outcome, message, failure);
            },
            Qt::QueuedConnection);
    });
}

void BackgroundTask::cancel_and_wait() {
    token_.cancel();
    join();
    poll_.stop();
}

void BackgroundTask::join() {
    if (worker_.joinable()) {
        worker_.join();
    }
}

void BackgroundTask::finish(unsigned generation, Outcome outcome, const QString& message,
                            const std::exception_ptr& failure) {
    if (generation != generation_) {
        return;
    }
    join();
    failure_ = failure;
    poll_.stop();
    emit progressed(progress_.fraction());
    switch (outcome) {
        case Outcome::Done:
            emit succeeded();
            break;
        case Outcome::Failed:
            emit failed(message);
            break;
        case Outcome::Cancelled:
            emit cancelled();
            break;
        case Outcome::Ended:
            emit ended();
            break;
    }
}

}  // namespace trelmo
