// The engine's questions and error boxes, shown as message boxes over the main window
// through the program's dialog back end, on the toolkit's thread whichever thread asks.
#pragma once

#include <QPointer>
#include <QWidget>
#include <string>

#include "job_form/job_form_dialogs.h"
#include "seq2print/prompt.h"
#include "window_work/gui_thread.h"

namespace trelmo {

class DialogPrompt : public Prompt {
  public:
    DialogPrompt(DialogBackend& dialogs, const QPointer<QWidget>& root)
        : dialogs_(dialogs), root_(root) {}

    bool ask_yes_no(const std::string& title, const std::string& message) override {
        bool yes = false;
        call_on_gui_thread([&] { yes = dialogs_.ask_yes_no(root_.data(), title, message); });
        return yes;
    }
    void show_error(const std::string& title, const std::string& message) override {
        call_on_gui_thread([&] { dialogs_.show_error(root_.data(), title, message); });
    }

  private:
    DialogBackend& dialogs_;
    const QPointer<QWidget>& root_;
};

}  // namespace trelmo
