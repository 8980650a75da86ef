// The images being freed, each on its own thread.
#include "app/image_release.h"

#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace trelmo {

namespace {

struct Releases {
    std::mutex mutex;
    std::vector<std::thread> threads;
    ~Releases() { join_all(); }
    void join_all() {
        std::vector<std::thread> running;
        {
            const std::lock_guard<std::mutex> lock(mutex);
            running.swap(threads);
        }
        for (std::thread& t : running) {
            t.join();
        }
    }
};

Releases& releases() {
    static Releases r;
    return r;
}

}  // namespace

void release_in_background(Image&& image) {
    Releases& r = releases();
    const std::lock_guard<std::mutex> lock(r.mutex);
    try {
        // Thread creation that fails destroys the task, and with it the image, here.
        r.threads.emplace_back([gone = std::move(image)]() mutable { gone = Image(); });
    } catch (const std::system_error&) {
    }
}

void wait_for_releases() {
    releases().join_all();
}

}  // namespace trelmo
