// Saving the print image: the "Save interlaced image" dialog, the write, and the remembered
// output folder.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

#include "job_form/job_form_dialogs.h"
#include "settings/paths.h"

class QWidget;

namespace trelmo {

// Writes the print to the file named; throws Error when it cannot.
using PrintWriter = std::function<void(const std::string& path)>;

// Asks for the output file (starting in `outpath` of `paths`) and writes the print to it
// with `write`; `outpath` becomes the file's folder. A file that cannot be written (a folder
// without write permission, a full disk, an extension that names no supported format) is
// reported in an "Error" box and the dialog comes again, so the print is not lost to a bad
// name. A request to end and the window's close during the write (EndRequest, WindowClosed)
// pass through.
// Cancelling the dialog writes nothing. The remembered folders are written either way.
// Returns the written file, or "".
std::string save_print(const PrintWriter& write, Paths& paths,
                       const std::filesystem::path& paths_file, DialogBackend& dialogs,
                       QWidget* root);

}  // namespace trelmo
