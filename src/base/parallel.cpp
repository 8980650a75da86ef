// Tasks and row bands on oneTBB.
#include "base/parallel.h"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/parallel_pipeline.h>
#include <tbb/task_arena.h>

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace trelmo {

// The floor of 1 matters beyond the count itself: long_task_threads divides by twice this number.
std::size_t worker_count() {
    return static_cast<std::size_t>(std::max(1, tbb::this_task_arena::max_concurrency()));
}

void parallel_tasks(std::size_t count, const std::function<void(std::size_t)>& task) {
    if (count == 0) {
        return;
    }
    // A single task runs directly on the calling thread, so it costs no scheduling and its
    // exception reaches the caller unchanged.
    if (count == 1) {
        task(0);
        return;
    }
    // Isolation: a thread that waits here for the other tasks only helps with these, so a
    // call nested in an outer task never starts another of the outer tasks on its stack.
    tbb::this_task_arena::isolate([&] {
        // A grain of 1 with the simple partitioner splits the range down to single indices, so an
        // idle worker can take any one task. A partitioner free to keep larger chunks could queue
        // a long task behind another while cores are idle.
        tbb::parallel_for(
            tbb::blocked_range<std::size_t>(0, count, 1),
            [&](const tbb::blocked_range<std::size_t>& r) {
                for (std::size_t i = r.begin(); i != r.end(); ++i) {
                    task(i);
                }
            },
            tbb::simple_partitioner());
    });
}

// Takes the fewest waves that keep each at or below twice the workers, then divides the tasks over
// them, rounding up. With 8 workers, 9 tasks give one wave of 9 threads, and 20 tasks give two
// waves of 10 instead of 16 and then 4. Both arguments must be at least 1, as either being zero
// leads to a division by zero.
std::size_t long_task_threads(std::size_t count, std::size_t workers) {
    const std::size_t most = 2 * workers;
    const std::size_t waves = (count + most - 1) / most;
    return (count + waves - 1) / waves;
}

void parallel_long_tasks(std::size_t count, const std::function<void(std::size_t)>& task) {
    if (count <= 1) {
        parallel_tasks(count, task);
        return;
    }
    // With two or more tasks the result lies between 1 and `count`, so `threads - 1` below cannot
    // wrap around.
    const std::size_t threads = long_task_threads(count, worker_count());
    std::atomic<std::size_t> next{0};
    std::atomic<bool> failed{false};
    std::exception_ptr failure;
    std::mutex failure_mutex;
    const auto run = [&] {
        // The increment hands each index to one thread. `failed` is read after an index is taken,
        // so once a task has thrown, indices taken later are dropped while tasks already running
        // go on to their end.
        for (std::size_t i = next++; i < count && !failed; i = next++) {
            try {
                task(i);
            } catch (...) {
                // An exception that left `run` on a pool thread would end the process, so it is
                // caught here, and the exchange lets only the first one be kept.
                const std::lock_guard<std::mutex> lock(failure_mutex);
                if (!failed.exchange(true)) {
                    failure = std::current_exception();
                }
            }
        }
    };
    std::vector<std::thread> pool;
    // Reserving before any thread starts means that running out of memory here leaves no thread to
    // join.
    pool.reserve(threads - 1);
    try {
        for (std::size_t t = 1; t < threads; ++t) {
            pool.emplace_back(run);
        }
    } catch (...) {
        // No more threads: the ones started and this one share the tasks.
    }
    // The calling thread is one of the `threads`, which is why the loop above starts at 1. Even if
    // no thread could be started, all tasks still run here.
    run();
    for (std::thread& t : pool) {
        t.join();
    }
    // The joins above make the other threads' writes visible, so `failure` is read without the
    // mutex.
    if (failure) {
        std::rethrow_exception(failure);
    }
}

void parallel_rows(std::size_t rows, std::size_t band_rows,
                   const std::function<void(std::size_t, std::size_t)>& body) {
    if (rows == 0) {
        return;
    }
    band_rows = std::max<std::size_t>(1, band_rows);
    // Rounds up so that a remainder gets its own shorter band: 10 rows in bands of 4 make 3 bands,
    // [0, 4), [4, 8) and [8, 10).
    const std::size_t bands = (rows + band_rows - 1) / band_rows;
    parallel_tasks(bands, [&](std::size_t b) {
        const std::size_t first = b * band_rows;
        body(first, std::min(rows, first + band_rows));
    });
}

void ordered_pipeline(std::size_t count, std::size_t in_flight,
                      const std::function<void(std::size_t, std::size_t)>& work,
                      const std::function<void(std::size_t, std::size_t)>& finish) {
    if (count == 0) {
        return;
    }
    // Zero would leave the pipeline without a token and make the slot computation divide by zero.
    in_flight = std::max<std::size_t>(1, in_flight);
    // Items enter and leave in order, so the items in flight are consecutive numbers and
    // item % in_flight tells them apart.
    std::size_t next = 0;
    tbb::this_task_arena::isolate([&] {
        tbb::parallel_pipeline(
            in_flight,
            tbb::make_filter<void, std::size_t>(tbb::filter_mode::serial_in_order,
                                                [&](tbb::flow_control& fc) -> std::size_t {
                                                    // Only the serial first filter touches `next`, so it
                                                    // needs no atomic. The 0 returned after stop() is
                                                    // not passed on as an item.
                                                    if (next == count) {
                                                        fc.stop();
                                                        return 0;
                                                    }
                                                    return next++;
                                                }) &
                tbb::make_filter<std::size_t, std::size_t>(tbb::filter_mode::parallel,
                                                           [&](std::size_t item) {
                                                               work(item, item % in_flight);
                                                               return item;
                                                           }) &
                tbb::make_filter<std::size_t, void>(
                    tbb::filter_mode::serial_in_order,
                    [&](std::size_t item) { finish(item, item % in_flight); }));
    });
}

}  // namespace trelmo
