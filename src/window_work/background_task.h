// Long work of a window (the main window's stages and save, the workshop's chart, print, views
// and preview) on a thread of its own, so that the window never freezes. The work hears a
// cancel token, which a Cancel button and a close of the window set, and reports its progress,
// which the window reads a few times a second. Its end is told on the window's thread by one
// signal; the failure itself, with its type, stays for whoever rethrows it (failure()).
#pragma once

#include <QObject>
#include <QString>
#include <QTimer>
#include <atomic>
#include <exception>
#include <functional>
#include <thread>

#include "base/cancel_token.h"
#include "base/progress.h"

namespace trelmo {

class BackgroundTask : public QObject {
    Q_OBJECT
  public:
    using Work = std::function<void(const CancelToken& cancel, Progress& progress)>;

    explicit BackgroundTask(QObject* parent = nullptr);
    ~BackgroundTask() override;  // cancels the work and waits for it

    bool running() const { return worker_.joinable(); }
    // What the last work threw (its Cancelled or EndRequest too); null when it succeeded.
    // Read on the window's thread once its end has been told.
    std::exception_ptr failure() const { return failure_; }
    const CancelToken& token() const { return token_; }

    // Starts `work` on its own thread with a fresh token. Call only when nothing runs.
    void start(Work work);
    // Asks the work to stop at its next check.
    void cancel() { token_.cancel(); }
    // Asks the work to stop and waits until it has: for a close of the window, which must not
    // leave work (or its files) behind.
    void cancel_and_wait();

  signals:
    // The share done, a few times a second while the work runs.
    void progressed(double fraction);
    // The work is over: it succeeded, or failed with `message` (an Error's), or was cancelled,
    // or ended after a message was shown at the step (an end request).
    void succeeded();
    void failed(const QString& message);
    void cancelled();
    void ended();

  private:
    enum class Outcome { Done, Failed, Cancelled, Ended };
    class SharedProgress final : public Progress {
      public:
        void update(double fraction) noexcept override {
            fraction_.store(fraction, std::memory_order_relaxed);
        }
        double fraction() const noexcept { return fraction_.load(std::memory_order_relaxed); }
        void reset() noexcept { fraction_.store(0.0, std::memory_order_relaxed); }

      private:
        std::atomic<double> fraction_{0.0};
    };

    void finish(unsigned generation, Outcome outcome, const QString& message,
                const std::exception_ptr& failure);
    void join();

    CancelToken token_;
    SharedProgress progress_;
    QTimer poll_;
    std::thread worker_;
    unsigned generation_ = 0;  // of the work started last: an older one's end is not told
    std::exception_ptr failure_;
};

}  // namespace trelmo
