// The work's thread, its outcome sorted by what it threw, and the progress read by a timer.
#include "workshop/background_task.h"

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
    worker_ = std::thread([this, generation, work = std::move(work)] {
        Outcome outcome = Outcome::Done;
        QString message;
        try {
            work(token_, progress_);
        } catch (const Cancelled&) {
            outcome = Outcome::Cancelled;
        } catch (const EndRequest&) {
            outcome = Outcome::Ended;
        } catch (const std::bad_alloc&) {
            outcome = Outcome::Failed;
            message = QStringLiteral("Not enough memory for this work.");
        } catch (const std::exception& e) {
            outcome = Outcome::Failed;
            message = QString::fromStdString(e.what());
        }
        // Told on the window's thread; dropped when the task is gone by then.
        QMetaObject::invokeMethod(
            this, [this, generation, outcome, message] { finish(generation, outcome, message); },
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

void BackgroundTask::finish(unsigned generation, Outcome outcome, const QString& message) {
    if (generation != generation_) {
        return;
    }
    join();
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
