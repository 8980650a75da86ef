// The engine's worker pool.
#include "base/thread_pool.h"

#include <algorithm>

namespace trelmo {

namespace {
// True on a thread while it runs a task of the pool: a run started from inside a task runs
// its tasks on that thread alone instead of waiting for the busy pool.
thread_local bool inside_task = false;

struct TaskScope {
    bool saved = inside_task;
    TaskScope() { inside_task = true; }
    ~TaskScope() { inside_task = saved; }
};
}  // namespace

ThreadPool& ThreadPool::instance() {
    static ThreadPool pool(std::max(1u, std::thread::hardware_concurrency()));
    return pool;
}

ThreadPool::ThreadPool(std::size_t threads) {
    for (std::size_t i = 1; i < threads; ++i) {
        workers_.emplace_back([this] { worker_loop(); });
    }
}

ThreadPool::~ThreadPool() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    for (auto& t : workers_) {
        t.join();
    }
}

// Takes task indices until none are left; `lock` holds mutex_ on entry and on return.
void ThreadPool::drain(std::unique_lock<std::mutex>& lock) {
    while (task_ != nullptr && next_ < count_) {
        const std::size_t i = next_++;
        const auto* task = task_;
        ++running_;
        lock.unlock();
        std::exception_ptr err;
        try {
            TaskScope scope;
            (*task)(i);
        } catch (...) {
            err = std::current_exception();
        }
        lock.lock();
        --running_;
        if (err && !error_) {
            error_ = err;
            next_ = count_;  // stop handing out work
        }
    }
    if (running_ == 0) {
        done_.notify_all();
    }
}

void ThreadPool::worker_loop() {
    std::unique_lock<std::mutex> lock(mutex_);
    std::size_t seen = generation_;
    for (;;) {
        wake_.wait(lock, [&] { return stop_ || generation_ != seen; });
        if (stop_) {
            return;
        }
        seen = generation_;
        drain(lock);
    }
}

void ThreadPool::run(std::size_t count, const std::function<void(std::size_t)>& task) {
    if (count == 0) {
        return;
    }
    if (inside_task || count == 1) {
        TaskScope scope;
        for (std::size_t i = 0; i < count; ++i) {
            task(i);
        }
        return;
    }
    std::lock_guard<std::mutex> one_at_a_time(run_mutex_);
    std::unique_lock<std::mutex> lock(mutex_);
    task_ = &task;
    count_ = count;
    next_ = 0;
    error_ = nullptr;
    ++generation_;
    wake_.notify_all();
    drain(lock);
    done_.wait(lock, [&] { return running_ == 0 && next_ >= count_; });
    task_ = nullptr;
    std::exception_ptr err = error_;
    error_ = nullptr;
    lock.unlock();
    if (err) {
        std::rethrow_exception(err);
    }
}

void parallel_rows(std::size_t rows, std::size_t band_rows,
                   const std::function<void(std::size_t, std::size_t)>& body) {
    if (rows == 0) {
        return;
    }
    band_rows = std::max<std::size_t>(1, band_rows);
    const std::size_t bands = (rows + band_rows - 1) / band_rows;
    ThreadPool::instance().run(bands, [&](std::size_t b) {
        const std::size_t first = b * band_rows;
        body(first, std::min(rows, first + band_rows));
    });
}

}  // namespace trelmo
