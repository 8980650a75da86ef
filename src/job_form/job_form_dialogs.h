// The standard dialogs of the program, described by a dialog record and shown through one
// dispatcher, `tkdlg`. The dialogs themselves come from a back end: Qt's dialogs in the
// program, scripted answers in tests. Message boxes go through the same back end.
#pragma once

#include <string>
#include <vector>

class QWidget;

namespace trelmo {

struct FileType {
    std::string label;    // "text files"
    std::string pattern;  // ".txt"
};

// ChooseNewFolder: a folder to be written, which may be a new name (made by the work).
enum class DialogKind { OpenFile, SaveFile, ChooseFolder, YesNo, ChooseNewFolder };

// One standard dialog. Copies are independent: a record made from another never changes it.
struct DialogRecord {
    std::string title;
    std::string icon;
    std::string initialdir;
    std::vector<FileType> filetypes;
    DialogKind name = DialogKind::OpenFile;
    std::string defaultextension;  // added by the save dialog to a name without extension
    std::string message;           // the question of a yes/no record
};

// The answer of a dialog: a path (empty when cancelled) or, for a question, yes or no.
struct DialogAnswer {
    std::string path;
    bool yes = false;
};

// Shows dialogs and message boxes over `parent` (which may be null) and waits for them.
class DialogBackend {
  public:
    virtual ~DialogBackend() = default;
    virtual std::string open_file(QWidget* parent, const std::string& title,
                                  const std::string& initialdir,
                                  const std::vector<FileType>& filetypes) = 0;
    virtual std::string save_file(QWidget* parent, const std::string& title,
                                  const std::string& initialdir,
                                  const std::vector<FileType>& filetypes,
                                  const std::string& defaultextension) = 0;
    virtual std::string choose_folder(QWidget* parent, const std::string& title,
                                      const std::string& initialdir) = 0;
    // A folder that need not exist yet: an existing folder chosen, or a new name typed in an
    // existing one. Without a dialog of its own, the back end's folder chooser.
    virtual std::string choose_new_folder(QWidget* parent, const std::string& title,
                                          const std::string& initialdir) {
        return choose_folder(parent, title, initialdir);
    }
    // A yes/no question with the question icon; true for Yes.
    virtual bool ask_yes_no(QWidget* parent, const std::string& title,
                            const std::string& message) = 0;
    virtual void show_error(QWidget* parent, const std::string& title,
                            const std::string& message) = 0;
};

// Shows the dialog that `dlg.name` selects with `parent` as its parent and returns the
// answer. A save-file answer without an extension gets `dlg.defaultextension`.
DialogAnswer tkdlg(const DialogRecord& dlg, QWidget* parent, DialogBackend& dialogs);

// `path` with `extension` appended when its file name has no extension; empty stays empty.
std::string with_default_extension(const std::string& path, const std::string& extension);

}  // namespace trelmo
