// One pool of worker threads for the whole engine, sized to the hardware. Kernels split their
// rows into bands and run the bands on it.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace trelmo {

class ThreadPool {
  public:
    // The engine's pool, created on first use with one thread per hardware thread.
    static ThreadPool& instance();

    explicit ThreadPool(std::size_t threads);
    ~ThreadPool();
    ThreadPool(const ThreadPool&) = delete;
    ThreadPool& operator=(const ThreadPool&) = delete;

    std::size_t size() const { return workers_.size() + 1; }

    // Calls task(i) for every i in [0, count) on the pool and the calling thread, and returns
    // when all calls have finished. The first exception thrown by a task is rethrown here.
    void run(std::size_t count, const std::function<void(std::size_t)>& task);

  private:
    void worker_loop();
    void drain(std::unique_lock<std::mutex>& lock);

    std::vector<std::thread> workers_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable done_;
    const std::function<void(std::size_t)>* task_ = nullptr;
    std::size_t count_ = 0;
    std::size_t next_ = 0;
    std::size_t running_ = 0;
    std::size_t generation_ = 0;
    bool stop_ = false;
    std::exception_ptr error_;
    std::mutex run_mutex_;  // one run at a time
};

// Splits the rows [0, rows) into bands of about `band_rows` rows and calls
// body(first_row, end_row) for each band on the engine's pool.
void parallel_rows(std::size_t rows, std::size_t band_rows,
                   const std::function<void(std::size_t, std::size_t)>& body);

}  // namespace trelmo
