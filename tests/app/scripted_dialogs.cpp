// The scripted dialog back end. An unexpected dialog is a test failure and is answered as
// cancelled (or No).
#include "app/scripted_dialogs.h"

#include <gtest/gtest.h>

namespace trelmo::test {

// Queues scripted answers and hands them out one per dialog, first in, first out. The queueing
// calls return the object itself so that a test can chain a whole session, and they must run
// before the dialogs they answer. The overrides for the file, folder and yes/no dialogs pack their
// arguments into a DialogCall and pass it to next(), which records it, checks its kind against the
// front of the queue and returns the path or the yes flag.
ScriptedDialogs& ScriptedDialogs::open(std::string path, Action then) {
    script_.push_back({"open", std::move(path), false, std::move(then)});
    return *this;
}

ScriptedDialogs& ScriptedDialogs::save(std::string path, Action then) {
    script_.push_back({"save", std::move(path), false, std::move(then)});
    return *this;
}

ScriptedDialogs& ScriptedDialogs::folder(std::string path, Action then) {
    script_.push_back({"folder", std::move(path), false, std::move(then)});
    return *this;
}

ScriptedDialogs& ScriptedDialogs::question(bool yes, Action then) {
    script_.push_back({"question", "", yes, std::move(then)});
    return *this;
}

std::vector<DialogCall> ScriptedDialogs::of_kind(const std::string& kind) const {
    std::vector<DialogCall> found;
    for (const DialogCall& call : calls) {
        if (call.kind == kind) {
            found.push_back(call);
        }
    }
    return found;
}

ScriptedDialogs::Answer ScriptedDialogs::next(const DialogCall& call) {
    // Recorded before the script is looked at, so calls also holds unscripted and mismatched
    // dialogs, and an action already finds its own dialog there.
    calls.push_back(call);
    if (script_.empty()) {
        ADD_FAILURE() << "unscripted " << call.kind << " dialog \"" << call.title << "\"";
        return {};
    }
    // The answer leaves the queue before its action runs, so the action can queue more answers or
    // open another dialog itself.
    Answer answer = std::move(script_.front());
    script_.pop_front();
    // A mismatch uses up the answer and skips its action. With "open" then "save" queued, an early
    // save dialog is cancelled and the "save" answer waits for the next one.
    if (answer.kind != call.kind) {
        ADD_FAILURE() << "expected a " << answer.kind << " dialog, got " << call.kind << " \""
                      << call.title << "\"";
        return {};
    }
    if (answer.then) {
        answer.then();
    }
    return answer;
}

std::string ScriptedDialogs::open_file(QWidget* parent, const std::string& title,
                                       const std::string& initialdir,
                                       const std::vector<FileType>& filetypes) {
    return next({"open", parent, title, initialdir, filetypes, "", ""}).path;
}

std::string ScriptedDialogs::save_file(QWidget* parent, const std::string& title,
                                       const std::string& initialdir,
                                       const std::vector<FileType>& filetypes,
                                       const std::string& defaultextension) {
    return next({"save", parent, title, initialdir, filetypes, defaultextension, ""}).path;
}

std::string ScriptedDialogs::choose_folder(QWidget* parent, const std::string& title,
                                           const std::string& initialdir) {
    return next({"folder", parent, title, initialdir, {}, "", ""}).path;
}

bool ScriptedDialogs::ask_yes_no(QWidget* parent, const std::string& title,
                                 const std::string& message) {
    return next({"question", parent, title, "", {}, "", message}).yes;
}

void ScriptedDialogs::show_error(QWidget* parent, const std::string& title,
                                 const std::string& message) {
    // Error boxes bypass next(): they need no script entry and leave the queue alone.
    calls.push_back({"error", parent, title, "", {}, "", message});
}

}  // namespace trelmo::test
