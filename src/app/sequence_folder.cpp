// The sequence-folder dialog of each platform.
#include "app/sequence_folder.h"

#include "settings/paths.h"

namespace trelmo {

std::string choose_sequence_folder(const std::string& os, const std::filesystem::path& jobpath,
                                   DialogBackend& dialogs, QWidget* root) {
    DialogRecord dlg;
    // The tag is compared exactly; every other value takes the folder dialog below, the only one
    // that starts in `jobpath`.
    if (os == "macOS") {
        dlg.name = DialogKind::OpenFile;
        dlg.title = "Choose any sequence image";
        const std::string image = tkdlg(dlg, root, dialogs).path;
        // An empty path, from a cancelled dialog, goes back unchanged; otherwise the file name is
        // dropped: /scans/a/001.tif gives /scans/a.
        return image.empty() ? image : std::filesystem::path(image).parent_path().string();
    }
    dlg.name = DialogKind::ChooseFolder;
    dlg.title = "Open sequence folder";
    dlg.initialdir = path_text(jobpath);
    return tkdlg(dlg, root, dialogs).path;
}

}  // namespace trelmo
