// A Progress that records every fraction it hears, from any thread.
#pragma once

#include <algorithm>
#include <mutex>
#include <vector>

#include "base/progress.h"

namespace trelmo::test {

class RecordingProgress : public Progress {
  public:
    void update(double fraction) noexcept override {
        const std::lock_guard<std::mutex> lock(mutex_);
        seen_.push_back(fraction);
    }
    std::vector<double> seen() const {
        const std::lock_guard<std::mutex> lock(mutex_);
        return seen_;
    }

  private:
    mutable std::mutex mutex_;
    std::vector<double> seen_;
};

}  // namespace trelmo::test
