// One job run in the window: memory check, status frame, sequence folder, the engine's
// stages with their messages, the save and the completion buttons.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "app/app_context.h"
#include "job/job_value.h"

namespace trelmo {

// Runs the submitted job `user_pars`; `jobfile` is the job file returned by the form, or "".
// Returns after "New job" or "Quit" (which sets `cont` false) or when the main window is
// closed. Throws EndRequest when the user declines the memory warning or cancels the
// sequence folder, and Error for every failure.
// When the print's temporary copy fits nowhere, an "Error" box says so and the run returns
// with `ctx.job_again` set, for the job form again with the job's values.
void run_one_job(AppContext& ctx, const JobRecord& user_pars, const std::string& jobfile);

// The folders where the print may wait to be saved: the remembered output folder when it is
// an absolute path (a save there is then a rename), and the per-user data folder `user_data`.
// A relative output folder (the "." of a first start) names a different folder at each
// start, so none is kept there: the next start could not find what a killed run left.
std::vector<std::filesystem::path> print_folders(const Paths& paths,
                                                 const std::filesystem::path& user_data);

}  // namespace trelmo
