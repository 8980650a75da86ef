// The save stage of a job run. The write is the same call as trelmo-batch's, so the same
// job gives the same file.
#include "app/save_print.h"

#include "base/error.h"
#include "imaging/codecs/codec.h"

namespace trelmo {

std::string save_print(const PrintToSave& print, Paths& paths,
                       const std::filesystem::path& paths_file, DialogBackend& dialogs,
                       QWidget* root, const PrintWriter& writer) {
    DialogRecord dlg;
    dlg.name = DialogKind::SaveFile;
    dlg.title = "Save interlaced image";
    dlg.initialdir = path_text(path_of(paths, "outpath"));
    dlg.filetypes = {{"tif files", ".tif"}};
    dlg.defaultextension = ".tif";

    std::string out;
    for (;;) {
        out = tkdlg(dlg, root, dialogs).path;
        if (out.empty()) {
            break;
        }
        try {
            const WriteOptions options{print.hppi, print.vppi, *print.icc_profile};
            if (writer) {
                writer(out, *print.image, options);
            } else {
                write_image(out, *print.image, options);
            }
            set_path(paths, "outpath", std::filesystem::path(out).parent_path());
            break;
        } catch (const Error& e) {
            dialogs.show_error(root, "Error", e.what());
        }
    }
    savepaths(paths, paths_file);
    return out;
}

}  // namespace trelmo
