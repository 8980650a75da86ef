// A dialog back end that answers from a script and records every dialog and message box it
// was asked to show. Each answer can carry an action that runs just before the answer is
// returned (to schedule clicks in the form or the status frame, or to change files).
#pragma once

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "job_form/job_form_dialogs.h"

namespace trelmo::test {

struct DialogCall {
    std::string kind;  // "open", "save", "folder", "question" or "error"
    QWidget* parent = nullptr;
    std::string title;
    std::string initialdir;
    std::vector<FileType> filetypes;
    std::string defaultextension;
    std::string message;
};

class ScriptedDialogs : public DialogBackend {
  public:
    using Action = std::function<void()>;

    // Queue the answer to the next dialog, which must be of this kind.
    ScriptedDialogs& open(std::string path, Action then = {});
    ScriptedDialogs& save(std::string path, Action then = {});
    ScriptedDialogs& folder(std::string path, Action then = {});
    ScriptedDialogs& question(bool yes, Action then = {});

    std::vector<DialogCall> calls;  // every dialog and box, in order
    std::vector<DialogCall> of_kind(const std::string& kind) const;
    bool script_done() const { return script_.empty(); }

    std::string open_file(QWidget* parent, const std::string& title, const std::string& initialdir,
                          const std::vector<FileType>& filetypes) override;
    std::string save_file(QWidget* parent, const std::string& title, const std::string& initialdir,
                          const std::vector<FileType>& filetypes,
                          const std::string& defaultextension) override;
    std::string choose_folder(QWidget* parent, const std::string& title,
                              const std::string& initialdir) override;
    bool ask_yes_no(QWidget* parent, const std::string& title, const std::string& message) override;
    void show_error(QWidget* parent, const std::string& title, const std::string& message) override;

  private:
    struct Answer {
        std::string kind;
        std::string path;
        bool yes = false;
        Action then;
    };
    Answer next(const DialogCall& call);
    std::deque<Answer> script_;
};

}  // namespace trelmo::test
