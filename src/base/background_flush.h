// Flushing a file to stable storage on a thread of its own while it is still being written.
// A long write asks for a flush now and then; the flush runs beside the work that produces
// the next bytes, so the final flush before the file is committed has little left to do.
#pragma once

#include <condition_variable>
#include <mutex>
#include <thread>

namespace trelmo {

class BackgroundFlush {
  public:
    // Flushes the open descriptor `fd`, which must stay open until stop() has returned.
    explicit BackgroundFlush(int fd);
    ~BackgroundFlush();  // stop()
    BackgroundFlush(const BackgroundFlush&) = delete;
    BackgroundFlush& operator=(const BackgroundFlush&) = delete;

    // Asks for one more flush of the data written so far; requests made while a flush runs
    // are served by one flush after it.
    void request();
    // Waits for the flush under way, if any, and ends the thread. Best effort: a failed
    // flush is not reported here (the final flush reports what is still wrong).
    void stop();

  private:
    void run();

    int fd_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool pending_ = false;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace trelmo
