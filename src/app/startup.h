// Start-up and the whole run of the window program: platform check, per-user folder, log,
// remembered folders, job tables, main window, then the job loop.
#pragma once

#include "app/startup_config.h"

namespace trelmo {

// Runs the program and returns its exit status, which is 0 however it ends. Needs a
// QApplication.
int run_trelmo(const StartupConfig& config);

}  // namespace trelmo
