// The progress bar under the status label: it shows the fraction done of a long stage, fed
// by the engine from any thread. A stage that ends within `delay` shows no bar; a longer one
// shows it, busy until the stage reports its first fraction.
#pragma once

#include <QObject>
#include <QPointer>
#include <QProgressBar>
#include <QTimer>
#include <atomic>
#include <chrono>

#include "base/progress.h"

namespace trelmo {

class WindowProgress final : public Progress {
  public:
    static constexpr int kSteps = 1000;  // the bar's range: fractions in thousandths

    // Made on the toolkit's thread; `bar` may go with the window at any time.
    WindowProgress(QProgressBar* bar, std::chrono::milliseconds delay);
    WindowProgress(const WindowProgress&) = delete;
    WindowProgress& operator=(const WindowProgress&) = delete;
    ~WindowProgress() override = default;

    // A long stage begins: the bar is hidden and emptied, and shows after `delay`. Toolkit's
    // thread only.
    void start_stage();
    // The stage is over: the bar is hidden. Toolkit's thread only.
    void stop();

    // Any thread: a larger fraction than the stage reported before is passed on to the bar.
    void update(double fraction) noexcept override;

  private:
    void show_value(unsigned stage, int value);
    void reveal();

    QPointer<QProgressBar> bar_;
    std::chrono::milliseconds delay_;
    QObject receiver_;  // the worker's updates are delivered to it on the toolkit's thread
    QTimer reveal_timer_;
    std::atomic<unsigned> stage_{0};
    std::atomic<int> reported_{-1};  // the largest value reported in this stage
    int value_ = -1;                 // the largest value received in this stage
    bool running_ = false;
    bool revealed_ = false;
};

}  // namespace trelmo
