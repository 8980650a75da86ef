// Saving the print image: the "Save interlaced image" dialog, the write with the two print
// densities, and the remembered output folder.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "Utilities/paths/paths.h"
#include "dialogs/getjob/form/job_form_dialogs.h"
#include "imaging/codecs/image_file.h"
#include "imaging/image.h"

class QWidget;

namespace trelmo {

// Writes an image file (write_image by default); the window passes one that runs the write
// as a long stage.
using PrintWriter =
    std::function<void(const std::string& path, const Image& image, const WriteOptions& options)>;

struct PrintToSave {
    const Image* image = nullptr;
    double hppi = 0.0;
    double vppi = 0.0;
    const std::vector<std::uint8_t>* icc_profile = nullptr;
};

// Asks for the output file (starting in `outpath` of `paths`) and writes the print to it;
// `outpath` becomes the file's folder. A file that cannot be written (a folder without
// write permission, a full disk, an extension that names no supported format) is reported in
// an "Error" box and the dialog comes again, so the print is not lost to a bad name.
// Cancelling the dialog writes nothing. The remembered folders are written either way.
// Returns the written file, or "".
std::string save_print(const PrintToSave& print, Paths& paths,
                       const std::filesystem::path& paths_file, DialogBackend& dialogs,
                       QWidget* root, const PrintWriter& writer = nullptr);

}  // namespace trelmo
