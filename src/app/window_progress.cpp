// The status frame's progress bar. The engine's threads only compare and post: each new
// thousandth becomes one queued call to the toolkit's thread, which alone touches the bar.
// Calls posted in an earlier stage carry that stage's number and are dropped.
#include "app/window_progress.h"

#include <algorithm>
#include <cmath>

namespace trelmo {

WindowProgress::WindowProgress(QProgressBar* bar, std::chrono::milliseconds delay)
    : bar_(bar), delay_(delay) {
    reveal_timer_.setSingleShot(true);
    QObject::connect(&reveal_timer_, &QTimer::timeout, &receiver_, [this] { reveal(); });
}

void WindowProgress::start_stage() {
    ++stage_;
    reported_ = -1;
    value_ = -1;
    running_ = true;
    revealed_ = false;
    if (bar_) {
        bar_->hide();
        bar_->setRange(0, kSteps);
        bar_->setValue(0);
    }
    if (delay_.count() <= 0) {
        reveal();
    } else {
        reveal_timer_.start(delay_);
    }
}

void WindowProgress::stop() {
    running_ = false;
    reveal_timer_.stop();
    if (bar_) {
        bar_->hide();
    }
}

void WindowProgress::update(double fraction) noexcept {
    if (!(fraction >= 0.0)) {
        return;  // NaN or negative: nothing done yet
    }
    const int value = static_cast<int>(std::floor(std::min(fraction, 1.0) * kSteps));
    int before = reported_.load(std::memory_order_relaxed);
    while (value > before) {
        if (reported_.compare_exchange_weak(before, value, std::memory_order_relaxed)) {
            const unsigned stage = stage_.load(std::memory_order_relaxed);
            try {
                QMetaObject::invokeMethod(
                    &receiver_, [this, stage, value] { show_value(stage, value); },
                    Qt::QueuedConnection);
            } catch (...) {
                // Out of memory for one more event: the bar misses this step.
            }
            return;
        }
    }
}

void WindowProgress::show_value(unsigned stage, int value) {
    if (stage != stage_.load(std::memory_order_relaxed) || !running_ || value <= value_) {
        return;
    }
    value_ = value;
    if (revealed_ && bar_) {
        bar_->setRange(0, kSteps);
        bar_->setValue(value);
    }
}

void WindowProgress::reveal() {
    if (!running_ || !bar_) {
        return;
    }
    revealed_ = true;
    if (value_ < 0) {
        bar_->setRange(0, 0);  // busy until the first fraction comes
    } else {
        bar_->setRange(0, kSteps);
        bar_->setValue(value_);
    }
    bar_->show();
}

}  // namespace trelmo
