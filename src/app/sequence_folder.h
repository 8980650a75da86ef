// The choice of the sequence folder: on macOS any image of the sequence is picked, elsewhere
// the folder itself.
#pragma once

#include <filesystem>
#include <string>

#include "job_form/job_form_dialogs.h"

class QWidget;

namespace trelmo {

// The chosen sequence folder, or "" when the dialog was cancelled. macOS: the open-file
// dialog "Choose any sequence image" (no initial folder, no filter), giving the chosen
// file's folder; other platforms: the choose-folder dialog "Open sequence folder" starting
// in `jobpath`.
std::string choose_sequence_folder(const std::string& os, const std::filesystem::path& jobpath,
                                   DialogBackend& dialogs, QWidget* root);

}  // namespace trelmo
