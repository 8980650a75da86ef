// Handing the engine's questions to the window's thread and waiting for the answer.
#include "workshop/step_prompt.h"

#include <QMetaObject>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>

namespace trelmo {

namespace {

// How often a waiting question looks at the cancel token.
constexpr auto kCancelLook = std::chrono::milliseconds(50);

// Shared by the asking thread and the window's thread. Each holds it through a shared_ptr, so a
// Yes or No arriving after the asker has thrown Cancelled still finds a live mutex. An empty `yes`
// means not answered yet.
struct Answer {
    std::mutex mutex;
    std::condition_variable given;
    std::optional<bool> yes;
};

}  // namespace

StepPrompt::StepPrompt(StepMessages* messages, const CancelToken& cancel)
    : messages_(messages), cancel_(cancel) {}

bool StepPrompt::ask_yes_no(const std::string& title, const std::string& message) {
    auto answer = std::make_shared<Answer>();
    // A copy of the pointer, so that the queued calls do not capture `this`.
    StepMessages* messages = messages_;
    QMetaObject::invokeMethod(
        messages,
        [messages, answer, title = QString::fromStdString(title),
         message = QString::fromStdString(message)] {
            messages->ask(title, message, [answer](bool yes) {
                const std::lock_guard<std::mutex> lock(answer->mutex);
                answer->yes = yes;
                answer->given.notify_all();
            });
        },
        Qt::QueuedConnection);
    std::unique_lock<std::mutex> lock(answer->mutex);
    // The answer is tested before the token, so one already given wins over a cancel; the loop
    // also absorbs spurious wakeups.
    while (!answer->yes) {
        if (cancel_.cancelled()) {
            lock.unlock();
            // Queued after the question from the same thread, so it cannot overtake it.
            QMetaObject::invokeMethod(
                messages, [messages] { messages->withdraw_question(); }, Qt::QueuedConnection);
            throw Cancelled();
        }
        answer->given.wait_for(lock, kCancelLook);
    }
    return *answer->yes;
}

// Returns at once, without waiting for the line to appear; the title is dropped.
void StepPrompt::show_error(const std::string&, const std::string& message) {
    StepMessages* messages = messages_;
    QMetaObject::invokeMethod(
        messages, [messages, text = QString::fromStdString(message)] { messages->error(text); },
        Qt::QueuedConnection);
}

}  // namespace trelmo
