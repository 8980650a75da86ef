// The input held while a stage works beside the window, driven through the X server as a user
// drives it (XTest): a click on a button of the window waits for the work's end and then
// reaches that button, not the window; a dialog over the window takes its clicks at once; of
// the pointer's moves only where it ended is handed over. These run on an X display (Xvfb);
// in the offscreen run they are not registered.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>
#include <QWindow>
#include <atomic>
#include <chrono>
#include <thread>

#include "app/qt_test_app.h"
#include "app/x11_input.h"
#include "job_form/job_form_qt_dialogs.h"
#include "window_work/gui_thread.h"

namespace trelmo::test {
namespace {

using namespace std::chrono_literals;

// Lets the window's events run for `time`.
void run_events_for(std::chrono::milliseconds time) {
    const auto end = std::chrono::steady_clock::now() + time;
    while (std::chrono::steady_clock::now() < end) {
        QApplication::processEvents(QEventLoop::AllEvents, 10);
        std::this_thread::sleep_for(2ms);
    }
}

// Waits on the worker thread until `flag` is set (or a few seconds have passed), then lets the
// toolkit's thread take what the X server sends for a while more.
void wait_for(const std::atomic<bool>& flag) {
    const auto end = std::chrono::steady_clock::now() + 5s;
    while (!flag && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(5ms);
    }
    std::this_thread::sleep_for(300ms);
}

QPoint centre_of(const QWidget* w) {
    return w->mapToGlobal(w->rect().center());
}

// A widget that counts the pointer's moves it is given and keeps the last position.
class MoveCounter final : public QWidget {
  public:
    explicit MoveCounter(QWidget* parent) : QWidget(parent) {
        setMouseTracking(true);
        setMinimumSize(200, 100);
    }
    std::atomic<int> moves{0};
    QPoint last;

  protected:
    void mouseMoveEvent(QMouseEvent* e) override {
        ++moves;
        last = e->position().toPoint();
    }
};

class InputHoldEvents : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { ensure_qt_app(); }
    void SetUp() override {
        if (!on_x_display()) {
            GTEST_SKIP() << "needs an X display (run under tests/tools/with_xvfb.sh)";
        }
        auto* layout = new QVBoxLayout(&window);
        first = new QPushButton("First", &window);
        second = new QPushButton("Second", &window);
        pad = new MoveCounter(&window);
        layout->addWidget(first);
        layout->addWidget(second);
        layout->addWidget(pad);
        QObject::connect(first, &QPushButton::clicked, [this] { ++first_clicks; });
        QObject::connect(second, &QPushButton::clicked, [this] { ++second_clicks; });
        window.resize(300, 300);
        window.move(100, 100);
        window.show();
        for (int i = 0; i < 200 && !window.windowHandle()->isExposed(); ++i) {
            run_events_for(10ms);
        }
        run_events_for(100ms);
        // The pointer starts away from the window.
        mouse_move_to(QPoint(900, 900));
        run_events_for(100ms);
    }

    QWidget window;
    QPushButton* first = nullptr;
    QPushButton* second = nullptr;
    MoveCounter* pad = nullptr;
    std::atomic<int> first_clicks{0};
    std::atomic<int> second_clicks{0};
};

// A click on a button while the work runs does nothing until the work is done, and then
// presses that button (not the window, not another button).
TEST_F(InputHoldEvents, AClickDuringTheWorkReachesItsButtonAfterwards) {
    std::atomic<bool> sent{false};
    int during = -1;
    QTimer::singleShot(50, [&] {
        mouse_click_at(centre_of(first));
        sent = true;
    });
    run_in_background(
        [&] {
            wait_for(sent);
            during = first_clicks;
        },
        &window);
    run_events_for(200ms);
    EXPECT_EQ(during, 0) << "the click was taken while the work ran";
    EXPECT_EQ(first_clicks, 1) << "the held click reached its button";
    EXPECT_EQ(second_clicks, 0);
}

// A question asked over the window during the work (as the engine asks) takes its click at
// once: only the window's own input is held.
TEST_F(InputHoldEvents, ADialogOverTheWindowTakesItsClicksAtOnce) {
    QtDialogBackend dialogs;
    bool yes = false;
    auto* watch = new QTimer(&window);
    watch->setInterval(20);
    int waited = 0;
    QObject::connect(watch, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr || !box->isVisible()) {
            return;
        }
        if (waited == 0) {
            mouse_click_at(centre_of(box->button(QMessageBox::Yes)));
        } else if (waited * 20 > 5000) {
            ADD_FAILURE() << "the click on the question was held";
            box->button(QMessageBox::No)->click();
        }
        ++waited;
    });
    watch->start();
    run_in_background(
        [&] {
            call_on_gui_thread([&] { yes = dialogs.ask_yes_no(&window, "Question", "Go on?"); });
        },
        &window);
    watch->stop();
    EXPECT_TRUE(yes);
}

// The pointer moved across the window in many steps while the work ran: the widget under it
// hears of it once, afterwards, at the position where the pointer ended.
TEST_F(InputHoldEvents, OfThePointersMovesOnlyTheLastIsHandedOver) {
    std::atomic<bool> sent{false};
    int during = -1;
    const QPoint start = pad->mapToGlobal(QPoint(10, 50));
    constexpr int kSteps = 20;
    for (int i = 1; i <= kSteps; ++i) {
        QTimer::singleShot(20 * i, [&, i] {
            mouse_move_to(start + QPoint(8 * i, 0));
            if (i == kSteps) {
                sent = true;
            }
        });
    }
    run_in_background(
        [&] {
            wait_for(sent);
            during = pad->moves;
        },
        &window);
    run_events_for(200ms);
    EXPECT_EQ(during, 0) << "moves were taken while the work ran";
    EXPECT_EQ(pad->moves, 1);
    EXPECT_EQ(pad->last, QPoint(10 + 8 * kSteps, 50));
}

}  // namespace
}  // namespace trelmo::test
