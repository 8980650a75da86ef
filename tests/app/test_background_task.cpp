// The work beside a window that both windows share: whatever the work throws ends that work
// (with its message, or as cancelled or ended), never the program, and the failure stays with
// its type for the main window's run_in_background, which rethrows it.
#include <gtest/gtest.h>

#include <QEventLoop>
#include <QString>
#include <functional>
#include <string>

#include "app/qt_test_app.h"
#include "base/cancel_token.h"
#include "base/error.h"
#include "window_work/background_task.h"
#include "window_work/gui_thread.h"

namespace trelmo::test {
namespace {

struct ThrowCase {
    std::string name;
    std::function<void()> work;
    std::string outcome;  // the signal the task ends with
    std::string message;  // the failed() message
};

TEST(BackgroundTask, WhateverTheWorkThrowsEndsTheWorkAndNotTheProgram) {
    ensure_qt_app();
    const std::vector<ThrowCase> cases = {
        {"done", [] {}, "succeeded", ""},
        {"an error", [] { throw Error("The disk is full."); }, "failed", "The disk is full."},
        {"not a standard exception", [] { throw 7; }, "failed",
         "An unknown failure ended this work."},
        {"cancelled", [] { throw Cancelled(); }, "cancelled", ""},
        {"an end request", [] { throw EndRequest("shown already"); }, "ended", ""},
    };
    for (const ThrowCase& c : cases) {
        SCOPED_TRACE(c.name);
        BackgroundTask task;
        QEventLoop loop;
        std::string outcome;
        std::string message;
        const auto end = [&](const std::string& what) {
            outcome = what;
            loop.quit();
        };
        QObject::connect(&task, &BackgroundTask::succeeded, &loop, [&] { end("succeeded"); });
        QObject::connect(&task, &BackgroundTask::failed, &loop, [&](const QString& m) {
            message = m.toStdString();
            end("failed");
        });
        QObject::connect(&task, &BackgroundTask::cancelled, &loop, [&] { end("cancelled"); });
        QObject::connect(&task, &BackgroundTask::ended, &loop, [&] { end("ended"); });
        task.start([&c](const CancelToken&, Progress&) { c.work(); });
        loop.exec();
        EXPECT_EQ(outcome, c.outcome);
        EXPECT_EQ(message, c.message);
        EXPECT_EQ(task.failure() == nullptr, c.outcome == "succeeded");
    }
}

// The main window's stages get back exactly what their work threw.
TEST(BackgroundTask, RunInBackgroundRethrowsTheWorksFailureWithItsType) {
    ensure_qt_app();
    EXPECT_THROW(run_in_background([] { throw Cancelled(); }, nullptr), Cancelled);
    EXPECT_THROW(run_in_background([] { throw EndRequest("ended"); }, nullptr), EndRequest);
    EXPECT_THROW(run_in_background([] { throw 7; }, nullptr), int);
    int runs = 0;
    run_in_background([&runs] { ++runs; }, nullptr);
    EXPECT_EQ(runs, 1);
}

}  // namespace
}  // namespace trelmo::test
