// One job run in the window: memory check, status frame, sequence folder, the engine's
// stages with their messages, the save and the completion buttons.
#pragma once

#include <string>

#include "app/app_context.h"
#include "job/job_value.h"

namespace trelmo {

// Runs the submitted job `user_pars`; `jobfile` is the job file returned by the form, or "".
// Returns after "New job" or "Quit" (which sets `cont` false) or when the main window is
// closed. Throws EndRequest when the user declines the memory warning or cancels the
// sequence folder, and Error for every failure.
void run_one_job(AppContext& ctx, const JobRecord& user_pars, const std::string& jobfile);

}  // namespace trelmo
