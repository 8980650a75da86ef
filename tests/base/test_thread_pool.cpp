// The worker pool: every task runs once, failures come back to the caller.
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <vector>

#include "base/thread_pool.h"

namespace trelmo {
namespace {

// One pool serves all four counts, which lie below, one short of, at and far above its size of 4,
// so idle workers and repeated runs are both covered.
TEST(ThreadPool, RunsEveryTaskExactlyOnce) {
    ThreadPool pool(4);
    for (std::size_t count : {1u, 3u, 4u, 100u}) {
        // Atomics can't be copied or moved, so the vector is built at its final size and never
        // grows.
        std::vector<std::atomic<int>> hits(count);
        pool.run(count, [&](std::size_t i) { hits[i]++; });
        for (std::size_t i = 0; i < count; ++i) {
            ASSERT_EQ(hits[i].load(), 1) << i << " of " << count;
        }
    }
}

// The same pool takes a second run after the throw, which shows that a failed run leaves no stuck
// worker or stale error behind.
TEST(ThreadPool, RethrowsTheFirstFailureAndStaysUsable) {
    ThreadPool pool(3);
    EXPECT_THROW(pool.run(50,
                          [](std::size_t i) {
                              if (i == 7) {
                                  throw std::runtime_error("band failed");
                              }
                          }),
                 std::runtime_error);
    std::atomic<int> n{0};
    pool.run(10, [&](std::size_t) { n++; });
    EXPECT_EQ(n.load(), 10);
}

TEST(ParallelRows, CoversEveryRowOnce) {
    std::vector<std::atomic<int>> rows(1001);
    // 1001 is no multiple of 64: 15 full bands cover 960 rows and leave 41, so the last band must
    // end early.
    parallel_rows(rows.size(), 64, [&](std::size_t a, std::size_t b) {
        for (std::size_t y = a; y < b; ++y) {
            rows[y]++;
        }
    });
    for (auto& r : rows) {
        ASSERT_EQ(r.load(), 1);
    }
}

}  // namespace
}  // namespace trelmo

namespace trelmo {
namespace {

TEST(ThreadPool, ARunFromInsideATaskDoesNotWaitForThePool) {
    std::atomic<int> inner{0};
    // Summing b - a counts rows, not calls: 8 outer rows times 4 inner ones is 32.
    parallel_rows(8, 1, [&](std::size_t, std::size_t) {
        parallel_rows(4, 1,
                      [&](std::size_t a, std::size_t b) { inner += static_cast<int>(b - a); });
    });
    EXPECT_EQ(inner.load(), 32);
}

}  // namespace
}  // namespace trelmo
