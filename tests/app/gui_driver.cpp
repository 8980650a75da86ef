// Polling for the form and the status frame from timers, so that clicks happen inside the
// program's nested event loops and never during the form's own single event run.
#include "app/gui_driver.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVariant>
#include <QWidget>
#include <algorithm>

namespace trelmo::test {

namespace {

// Lets a test act on widgets while the program waits in a nested event loop. Each scheduled action
// has its own timer in timers_: on_form and on_completion go through poll, which looks for a named
// frame every millisecond, marks it with this property and runs the action once, while later needs
// no frame. The free functions find and work the widgets from within such actions. The test fails
// if the watchdog fires or if an action is still waiting when the driver is destroyed.
constexpr const char* kUsed = "trelmo_test_used";

// Skipping marked frames makes a second on_form wait for the next form, even while the one already
// served still exists. `ready` holds back a frame that is only half built.
QWidget* find_frame(const char* name, const std::function<bool(QWidget*)>& ready) {
    for (QWidget* top : QApplication::topLevelWidgets()) {
        for (QWidget* frame : top->findChildren<QWidget*>(QString::fromLatin1(name))) {
            if (!frame->property(kUsed).toBool() && ready(frame)) {
                return frame;
            }
        }
    }
    return nullptr;
}

}  // namespace

GuiDriver::GuiDriver() {
    watchdog_.setSingleShot(true);
    QObject::connect(&watchdog_, &QTimer::timeout, [] {
        ADD_FAILURE() << "the program waited for an action that never came; closing its windows";
        for (QWidget* top : QApplication::topLevelWidgets()) {
            top->close();
        }
    });
    // Counts 30 seconds from construction for the driver's whole life; actions that run do not
    // restart it.
    watchdog_.start(30000);
}

GuiDriver::~GuiDriver() {
    for (QTimer* timer : timers_) {
        // An active timer means its action never started: poll stops its timer before acting, and
        // a single-shot timer is inactive once it fires.
        if (timer->isActive()) {
            ADD_FAILURE() << "a scheduled action never ran";
        }
        delete timer;
    }
}

void GuiDriver::poll(const char* frame_name, std::function<bool(QWidget*)> ready, Action action) {
    auto* timer = new QTimer;
    timers_.push_back(timer);
    timer->setInterval(1);
    // `ready` and `action` are copied because poll has returned before the timer fires. The name
    // is kept as a bare pointer and must outlive the timer, as the literals passed in do.
    QObject::connect(timer, &QTimer::timeout, [timer, frame_name, ready, action] {
        QWidget* frame = find_frame(frame_name, ready);
        if (frame == nullptr) {
            return;
        }
        // Stopping and marking come before processEvents, which could otherwise fire this timer
        // again or let another poll take the same frame.
        timer->stop();
        frame->setProperty(kUsed, true);
        QApplication::processEvents();  // let the layouts settle before looking at them
        action(frame);
    });
    timer->start();
}

void GuiDriver::on_form(Action action) {
    poll(
        "jobframe",
        [](QWidget* frame) {
            // These counts define a complete form. If the form gains or loses a radio button or
            // heading row they must change too, or the action never runs.
            return frame->findChildren<QRadioButton*>().size() == 8 &&
                   frame->findChildren<QWidget*>("heading_row").size() == 3;
        },
        std::move(action));
}

void GuiDriver::on_completion(Action action) {
    poll(
        "info_frame",
        [](QWidget* frame) { return frame->findChild<QPushButton*>("New job") != nullptr; },
        std::move(action));
}

void GuiDriver::later(std::function<void()> action) {
    auto* timer = new QTimer;
    timers_.push_back(timer);
    timer->setSingleShot(true);
    QObject::connect(timer, &QTimer::timeout, action);
    // A zero interval fires at the next pass of the event loop, never inside this call.
    timer->start(0);
}

QWidget* find_root() {
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (top->objectName() == "root") {
            return top;
        }
    }
    return nullptr;
}

QAbstractButton* button(QWidget* frame, const std::string& text) {
    for (QAbstractButton* b : frame->findChildren<QAbstractButton*>()) {
        if (b->text().toStdString() == text) {
            return b;
        }
    }
    // ADD_FAILURE records the failure but does not leave the function, so callers still get null
    // and must check for it, as click does.
    ADD_FAILURE() << "no button \"" << text << "\"";
    return nullptr;
}

void click(QWidget* frame, const std::string& text) {
    if (QAbstractButton* b = button(frame, text)) {
        b->click();
    }
}

void set_entry(QWidget* jobframe, const std::string& key, const std::string& text) {
    auto* entry = jobframe->findChild<QLineEdit*>(QString::fromStdString(key));
    ASSERT_NE(entry, nullptr) << key;
    entry->setText(QString::fromStdString(text));
}

std::string entry_text(QWidget* jobframe, const std::string& key) {
    auto* entry = jobframe->findChild<QLineEdit*>(QString::fromStdString(key));
    // ASSERT_NE works only in functions that return void, so here the check is EXPECT_NE and null
    // is handled again below.
    EXPECT_NE(entry, nullptr) << key;
    return entry != nullptr ? entry->text().toStdString() : "";
}

std::vector<std::string> checked_radios(QWidget* jobframe) {
    std::vector<QRadioButton*> radios;
    for (QRadioButton* r : jobframe->findChildren<QRadioButton*>()) {
        if (r->isChecked()) {
            radios.push_back(r);
        }
    }
    // findChildren follows the widget tree, not the screen. Heights are mapped into the form
    // because buttons with different parents have separate coordinates.
    std::sort(radios.begin(), radios.end(), [jobframe](QRadioButton* a, QRadioButton* b) {
        return a->mapTo(jobframe, QPoint()).y() < b->mapTo(jobframe, QPoint()).y();
    });
    std::vector<std::string> texts;
    for (QRadioButton* r : radios) {
        texts.push_back(r->text().toStdString());
    }
    return texts;
}

}  // namespace trelmo::test
