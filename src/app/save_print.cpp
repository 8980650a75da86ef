// The save stage of a job run.
#include "app/save_print.h"

#include "app/window_closed.h"
#include "base/error.h"

namespace trelmo {

std::string save_print(const PrintWriter& write, Paths& paths,
                       const std::filesystem::path& paths_file, DialogBackend& dialogs,
                       QWidget* root) {
    DialogRecord dlg;
    dlg.name = DialogKind::SaveFile;
    dlg.title = "Save interlaced image";
    dlg.initialdir = path_text(path_of(paths, "outpath"));
    // A .pdf name saves the print as PDF/X through the same writer as trelmo-batch's.
    dlg.filetypes = {{"tif files", ".tif"}, {"pdf files", ".pdf"}};
    dlg.defaultextension = ".tif";

    std::string out;
    for (;;) {
        out = tkdlg(dlg, root, dialogs).path;
        if (out.empty()) {
            break;
        }
        try {
            write(out);
            set_path(paths, "outpath", std::filesystem::path(out).parent_path());
            break;
        } catch (const EndRequest&) {
            throw;
        } catch (const WindowClosed&) {
            throw;
        } catch (const Error& e) {
            dialogs.show_error(root, "Error", e.what());
        }
    }
    savepaths(paths, paths_file);
    return out;
}

}  // namespace trelmo
