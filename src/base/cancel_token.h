// One request to abandon long work, shared by whoever may ask (the window's close, a Cancel
// button, Ctrl-C) and the work that checks it (between bands, rows or files). Asking is
// cheap and safe from any thread and from a signal handler; the work stops at its next check
// by throwing Cancelled, which front ends treat as "the user ended it" and show nothing for.
#pragma once

#include <atomic>

#include "base/error.h"

namespace trelmo {

// The work was abandoned at the user's request.
class Cancelled : public EndRequest {
  public:
    Cancelled() : EndRequest("The work was cancelled.") {}
};

class CancelToken {
  public:
    // Lock-free, so a signal handler may call it.
    void cancel() noexcept { requested_.store(true, std::memory_order_relaxed); }
    bool cancelled() const noexcept { return requested_.load(std::memory_order_relaxed); }
    // Throws Cancelled once the work has been asked to stop.
    void check() const {
        if (cancelled())
            throw Cancelled();
    }
    // A new piece of work on the same token starts uncancelled.
    void reset() noexcept { requested_.store(false, std::memory_order_relaxed); }

  private:
    static_assert(std::atomic<bool>::is_always_lock_free);
    std::atomic<bool> requested_{false};
};

// A token nobody cancels, for callers that offer no way to stop.
inline const CancelToken& never_cancelled() {
    static const CancelToken token;
    return token;
}

}  // namespace trelmo
