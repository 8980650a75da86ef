// The dialog back end of the program: Qt's file dialogs (native on Windows and macOS) and
// message boxes.
#pragma once

#include <string>
#include <vector>

#include "job_form/job_form_dialogs.h"

namespace trelmo {

class QtDialogBackend : public DialogBackend {
  public:
    std::string open_file(QWidget* parent, const std::string& title, const std::string& initialdir,
                          const std::vector<FileType>& filetypes) override;
    std::string save_file(QWidget* parent, const std::string& title, const std::string& initialdir,
                          const std::vector<FileType>& filetypes,
                          const std::string& defaultextension) override;
    std::string choose_folder(QWidget* parent, const std::string& title,
                              const std::string& initialdir) override;
    // Qt's own folder dialog (not the platform's, which may refuse a name that does not exist
    // yet), taking a new name typed in an existing folder too.
    std::string choose_new_folder(QWidget* parent, const std::string& title,
                                  const std::string& initialdir) override;
    bool ask_yes_no(QWidget* parent, const std::string& title, const std::string& message) override;
    void show_error(QWidget* parent, const std::string& title, const std::string& message) override;
};

// The Qt name filter of a list of file types: ("text files", ".txt") gives
// "text files (*.txt)"; several types are separated by ";;".
std::string qt_name_filter(const std::vector<FileType>& filetypes);

}  // namespace trelmo
