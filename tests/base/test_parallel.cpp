// The engine's parallel work: every task runs once, failures come back to the caller, nested
// calls finish, and the worker count follows the CPU affinity mask.
#include <gtest/gtest.h>
#include <sched.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "base/parallel.h"

namespace trelmo {
namespace {

// Checks the calls that spread work over threads: plain tasks, long tasks, bands of rows and a
// pipeline that finishes its items in order, along with the worker count. The task bodies mark
// atomics or plain lists, and the tests read them after the call returns, so they also depend on
// each call waiting for its work. An exception thrown in a task must come out of the call on the
// caller's side. The two worker count tests form a pair: one starts this same program under
// taskset to run the other.
TEST(ParallelTasks, RunsEveryTaskExactlyOnce) {
    for (std::size_t count : {0u, 1u, 3u, 4u, 100u, 1000u}) {
        // Atomics cannot be copied or moved, so the vector gets its final size at once, with each
        // counter at zero. For a count of 0 it is empty, and the body must not run at all.
        std::vector<std::atomic<int>> hits(count);
        parallel_tasks(count, [&](std::size_t i) { hits[i]++; });
        for (std::size_t i = 0; i < count; ++i) {
            ASSERT_EQ(hits[i].load(), 1) << i << " of " << count;
        }
    }
}

TEST(ParallelTasks, RethrowsTheFailureAndStaysUsable) {
    EXPECT_THROW(parallel_tasks(50,
                                [](std::size_t i) {
                                    if (i == 7) {
                                        throw std::runtime_error("band failed");
                                    }
                                }),
                 std::runtime_error);
    std::atomic<int> n{0};
    // A failed run must leave nothing behind: tasks left over or workers lost would show here as a
    // wrong count or a hang.
    parallel_tasks(10, [&](std::size_t) { n++; });
    EXPECT_EQ(n.load(), 10);
}

TEST(ParallelLongTasks, RunsEveryTaskOnceAndRethrowsAFailure) {
    for (std::size_t count : {0u, 1u, 5u, 40u, 333u}) {
        std::vector<std::atomic<int>> hits(count);
        parallel_long_tasks(count, [&](std::size_t i) { hits[i]++; });
        for (std::size_t i = 0; i < count; ++i) {
            ASSERT_EQ(hits[i].load(), 1) << i << " of " << count;
        }
    }
    EXPECT_THROW(parallel_long_tasks(9,
                                     [](std::size_t i) {
                                         if (i == 4) {
                                             throw std::runtime_error("view failed");
                                         }
                                     }),
                 std::runtime_error);
}

// Up to twice as many tasks as workers all run at once (one wave, not two): each waits here
// until all of them have started.
TEST(ParallelLongTasks, RunsUpToTwiceTheWorkersAtOnce) {
    const std::size_t count = 2 * worker_count();
    std::atomic<std::size_t> started{0};
    std::atomic<bool> all_met{true};
    parallel_long_tasks(count, [&](std::size_t) {
        started++;
        // The deadline turns a failure into a report. If fewer tasks ran at once, the early ones
        // would wait forever for tasks that cannot start until they return.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (started.load() < count) {
            if (std::chrono::steady_clock::now() > until) {
                all_met = false;
                return;
            }
            // There are twice as many tasks as workers, so a waiting task gives up its CPU to let
            // the others start.
            std::this_thread::yield();
        }
    });
    EXPECT_TRUE(all_met.load()) << started.load() << " of " << count << " tasks ran at once";
}

TEST(ParallelRows, CoversEveryRowOnceInBandsOfTheAskedSize) {
    // With 1001 rows, bands of 7 fit exactly (143 of them), bands of 64 leave a last one of 41
    // rows, and 5000 gives a single band of all 1001.
    for (std::size_t band : {1u, 7u, 64u, 5000u}) {
        std::vector<std::atomic<int>> rows(1001);
        parallel_rows(rows.size(), band, [&](std::size_t a, std::size_t b) {
            // A failed ASSERT in here leaves only this lambda, not the test. The rows of that band
            // then stay unmarked, and the check below fails too.
            ASSERT_EQ(a % band, 0u);
            ASSERT_TRUE(b - a == band || b == rows.size()) << a << ".." << b;
            for (std::size_t y = a; y < b; ++y) {
                rows[y]++;
            }
        });
        for (auto& r : rows) {
            ASSERT_EQ(r.load(), 1) << "bands of " << band;
        }
    }
}

TEST(ParallelRows, NestedCallsRunEveryInnerBand) {
    std::atomic<int> inner{0};
    // The outer bands can keep all workers busy while each waits for its inner call, so an inner
    // call that needed a free worker would hang. Each inner call covers 40 rows, 13 bands of 3 and
    // one of 1, and adds 40 to the sum.
    parallel_rows(64, 1, [&](std::size_t, std::size_t) {
        parallel_rows(40, 3,
                      [&](std::size_t a, std::size_t b) { inner += static_cast<int>(b - a); });
    });
    EXPECT_EQ(inner.load(), 64 * 40);
}

TEST(ParallelTasks, ANestedFailureReachesTheOuterCaller) {
    EXPECT_THROW(parallel_tasks(8,
                                [](std::size_t i) {
                                    // The exception passes through two calls: out of the inner one
                                    // into outer task 3, and from there to the test.
                                    parallel_tasks(8, [i](std::size_t j) {
                                        if (i == 3 && j == 5) {
                                            throw std::runtime_error("inner failed");
                                        }
                                    });
                                }),
                 std::runtime_error);
}

TEST(ParallelTasks, UsesSeveralThreadsWhenTheMachineHasThem) {
    if (worker_count() < 2) {
        GTEST_SKIP() << "one CPU allowed";
    }
    // Every task waits until two tasks run at the same time (or a generous time passes), so
    // a run on one thread shows up as a peak of one.
    std::atomic<int> running{0};
    std::atomic<int> peak{0};
    parallel_tasks(worker_count() * 4, [&](std::size_t) {
        const int now = ++running;
        int seen = peak.load();
        // Raises the peak to now unless another thread has set it higher. A failed exchange loads
        // the current peak into seen: with now at 3 and another thread storing 4, seen becomes 4
        // and the loop ends.
        while (now > seen && !peak.compare_exchange_weak(seen, now)) {
        }
        // Each task waits at least 0.2 seconds (2000 times 100 microseconds) before it gives up,
        // and stops as soon as two tasks have met.
        for (int spin = 0; spin < 2000 && peak.load() < 2; ++spin) {
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
        // Counted down only after the wait, so tasks that overlap are seen together.
        --running;
    });
    EXPECT_GE(peak.load(), 2);
}

std::size_t cpus_allowed() {
    cpu_set_t set;
    CPU_ZERO(&set);
    // Process id 0 means the calling thread, whose mask is the one compared.
    if (sched_getaffinity(0, sizeof set, &set) != 0) {
        return 0;
    }
    return static_cast<std::size_t>(CPU_COUNT(&set));
}

// Run in a child process under `taskset` by the test below; in a plain run it checks the
// count against the mask the process was started with.
TEST(WorkerCount, IsTheNumberOfCpusInTheAffinityMask) {
    // Set by the command that the next test builds. The comparison with the mask below runs in
    // both cases.
    if (const char* expected = std::getenv("TRELMO_EXPECT_WORKERS")) {
        EXPECT_EQ(worker_count(), std::stoul(expected));
    }
    EXPECT_EQ(worker_count(), cpus_allowed());
}

TEST(WorkerCount, FollowsATasksetLimit) {
    if (std::system("command -v taskset >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "taskset is not installed";
    }
    // readlink writes no terminating zero. The zeroed array and the one byte held back make exe a
    // proper C string.
    char exe[4096] = {};
    const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    ASSERT_GT(n, 0);
    const std::size_t cpus = std::thread::hardware_concurrency();
    for (const auto& [list, count] :
         std::vector<std::pair<std::string, std::size_t>>{{"0", 1}, {"0-1", 2}}) {
        // Skips a mask that names a CPU this machine does not have. hardware_concurrency may also
        // return 0 when it cannot tell, and then both cases are skipped.
        if (count > cpus) {
            continue;
        }
        // The filter names the test above, so renaming that test means changing this text. It also
        // keeps the child from running this test and starting children of its own. The quotes
        // allow spaces in the program's path.
        const std::string command =
            "TRELMO_EXPECT_WORKERS=" + std::to_string(count) + " taskset -c " + list + " '" + exe +
            "' --gtest_filter=WorkerCount.IsTheNumberOfCpusInTheAffinityMask"
            " 2>&1";
        std::FILE* child = popen(command.c_str(), "r");
        ASSERT_NE(child, nullptr);
        std::string output;
        char buffer[512];
        // Reads to the end before pclose, so the child cannot block on a full pipe.
        while (std::fgets(buffer, sizeof buffer, child) != nullptr) {
            output += buffer;
        }
        const int status = pclose(child);
        EXPECT_EQ(status, 0) << output;
        // Exit status 0 is not enough, because a filter that matches no test can also end with it.
        // This line shows that the one test really ran.
        EXPECT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos) << output;
    }
}

TEST(OrderedPipeline, FinishesInOrderWithSlotsNoOtherItemInFlightHolds) {
    for (std::size_t in_flight : {1u, 3u, 20u}) {
        const std::size_t count = 500;
        std::vector<std::atomic<int>> slot_users(in_flight);
        std::vector<std::size_t> finished;
        std::atomic<bool> shared{false};
        ordered_pipeline(
            count, in_flight,
            [&](std::size_t item, std::size_t slot) {
                ASSERT_LT(slot, in_flight);
                // The old value tells whether another item still holds the slot. An item holds it
                // from the start of its work until its finishing call, which counts it down again.
                if (slot_users[slot]++ != 0) {
                    shared = true;
                }
                // The work varies from 0 to 6000 rounds, so items tend to be done out of order and
                // the pipeline has to put them back in order. volatile keeps the compiler from
                // removing the loop.
                volatile std::size_t spin = item % 7 * 1000;
                while (spin > 0) {
                    spin = spin - 1;
                }
            },
            [&](std::size_t item, std::size_t slot) {
                // The list has no lock, so this relies on the finishing calls running one at a
                // time.
                finished.push_back(item);
                slot_users[slot]--;
            });
        EXPECT_FALSE(shared) << in_flight;
        ASSERT_EQ(finished.size(), count);
        for (std::size_t i = 0; i < count; ++i) {
            ASSERT_EQ(finished[i], i) << in_flight;
        }
    }
}

TEST(OrderedPipeline, AFailureStopsTheFinishingAndComesBack) {
    std::vector<std::size_t> finished;
    EXPECT_THROW(ordered_pipeline(
                     100, 4,
                     [](std::size_t item, std::size_t) {
                         if (item == 30) {
                             throw std::runtime_error("band failed");
                         }
                     },
                     [&](std::size_t item, std::size_t) { finished.push_back(item); }),
                 std::runtime_error);
    // Items 0 to 29 may have finished before the failure in item 30 is noticed, or fewer, since
    // items are in flight together. Whatever did finish must be an unbroken run from 0.
    ASSERT_LE(finished.size(), 30u);
    for (std::size_t i = 0; i < finished.size(); ++i) {
        EXPECT_EQ(finished[i], i);
    }
}

}  // namespace
}  // namespace trelmo
