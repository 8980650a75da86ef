// The dialog settings and platform profile that the job form reads (`job_pars`): the open
// dialog's title, the dialogs' icon and initial folder, the window's title and size, the
// width of the field labels and the platform tag.
#pragma once

#include <string>

namespace trelmo {

struct JobPars {
    std::string title;       // title of the "Open job file" dialog
    std::string icon;        // carried into the dialog records; no dialog shows it
    std::string soft_name;   // title of the main window, "Trelmo 4.3.1"
    std::string initialdir;  // initial folder of the job-file dialogs
    int width = 0;           // main window, pixels
    int height = 0;          // main window, pixels
    int label_width = 0;     // field labels, characters
    std::string OS;          // platform tag
};

}  // namespace trelmo
