// The dialog dispatcher: picks the back end's dialog from the record's kind.
#include "job_form/job_form_dialogs.h"

#include <filesystem>

namespace trelmo {

std::string with_default_extension(const std::string& path, const std::string& extension) {
    if (path.empty() || extension.empty()) {
        return path;
    }
    const std::filesystem::path p(path);
    if (!p.has_filename() || p.has_extension()) {
        return path;
    }
    return path + extension;
}

DialogAnswer tkdlg(const DialogRecord& dlg, QWidget* parent, DialogBackend& dialogs) {
    DialogAnswer answer;
    switch (dlg.name) {
        case DialogKind::OpenFile:
            answer.path = dialogs.open_file(parent, dlg.title, dlg.initialdir, dlg.filetypes);
            break;
        case DialogKind::SaveFile:
            answer.path =
                with_default_extension(dialogs.save_file(parent, dlg.title, dlg.initialdir,
                                                         dlg.filetypes, dlg.defaultextension),
                                       dlg.defaultextension);
            break;
        case DialogKind::ChooseFolder:
            answer.path = dialogs.choose_folder(parent, dlg.title, dlg.initialdir);
            break;
        case DialogKind::ChooseNewFolder:
            answer.path = dialogs.choose_new_folder(parent, dlg.title, dlg.initialdir);
            break;
        case DialogKind::YesNo:
            answer.yes = dialogs.ask_yes_no(parent, dlg.title, dlg.message);
            break;
    }
    return answer;
}

}  // namespace trelmo
