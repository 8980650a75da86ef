// Counting the units of a stage's work (rows, bands, images) as they are done, from any
// number of threads, and reporting the fraction done to a Progress.
#pragma once

#include <atomic>
#include <cstddef>

#include "base/progress.h"

namespace trelmo {

class ProgressCount {
  public:
    ProgressCount(Progress& progress, std::size_t total) : progress_(progress), total_(total) {}

    // `units` more units are done. Thread-safe.
    void add(std::size_t units) noexcept {
        const std::size_t done = done_.fetch_add(units, std::memory_order_relaxed) + units;
        if (total_ != 0) {
            progress_.update(static_cast<double>(done) / static_cast<double>(total_));
        }
    }

  private:
    Progress& progress_;
    std::size_t total_;
    std::atomic<std::size_t> done_{0};
};

}  // namespace trelmo
