// The status frame of a job run: a label at the top of the main window that shows the
// current stage, and after "Job completed." the buttons "New job" and "Quit".
#pragma once

#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QProgressBar>
#include <QWidget>
#include <memory>
#include <string>

#include "job_form/job_form_pack.h"

namespace trelmo {

struct StatusFrame {
    QPointer<QWidget> info_frame;
    QPointer<QLabel> label;
    QPointer<QProgressBar> progress_bar;  // under the label; shown during long stages
    QPointer<QListWidget> warnings;       // the run's warnings, one line each, under the label
    std::string info;                     // the label's text
    std::unique_ptr<PackLayout> pack;     // placement inside info_frame

    StatusFrame() = default;
    StatusFrame(const StatusFrame&) = delete;
    StatusFrame& operator=(const StatusFrame&) = delete;
    StatusFrame(StatusFrame&&) = default;
    StatusFrame& operator=(StatusFrame&&) = default;
    // Removes the frame from the window if it is still there.
    ~StatusFrame();

    void set_info(const std::string& text);
    // Adds a line to the warnings under the label: one line, its path shortened in the
    // middle to fit, the whole text in its tool tip; the list scrolls when there are many.
    void add_warning(const std::string& text);
    // Removes the warnings (a run made again shows its own).
    void clear_warnings();
};

// `makeui`: the status frame at the top of `root`, centred, with its label in Arial 16 and
// 100 pixels of space above and below it, where the run's warnings and a hidden progress bar
// for long stages wait; `info` starts empty.
StatusFrame makeui(QWidget* root);

// Adds "Quit" (action: stop) at the bottom of the frame and "New job" (action: destroy the
// frame) above it, each with 5 pixels around it.
void make_buttons(StatusFrame& status, bool& cont);

// Destroys the status frame and sets `cont` to false.
void stop(QWidget* info_frame, bool& cont);

}  // namespace trelmo
