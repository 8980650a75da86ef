// The flushing thread: waits for a request, flushes the file's data, and again.
#include "base/background_flush.h"

#include <unistd.h>

namespace trelmo {

// Runs fdatasync on a thread of its own each time request() has set a flag, until stop() sets a
// second flag and joins. thread_ is declared last, so the mutex and flags exist before run() uses
// them.
BackgroundFlush::BackgroundFlush(int fd) : fd_(fd), thread_([this] { run(); }) {}

BackgroundFlush::~BackgroundFlush() {
    stop();
}

void BackgroundFlush::request() {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        pending_ = true;
    }
    wake_.notify_one();
}

void BackgroundFlush::stop() {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_one();
    if (thread_.joinable()) {
        thread_.join();
    }
}

void BackgroundFlush::run() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return pending_ || stopping_; });
        // Tested before pending_, so a request not yet begun is dropped at stop.
        if (stopping_) {
            return;
        }
        pending_ = false;
        // Unlocked while flushing, so request() need not wait for the disk.
        lock.unlock();
        (void)::fdatasync(fd_);
        lock.lock();
    }
}

}  // namespace trelmo
