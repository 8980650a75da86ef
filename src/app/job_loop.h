// The job loop: the job form until a job is submitted or the user quits, then the job run,
// and again after "New job". One failure handler encloses the whole loop.
#pragma once

#include "app/app_context.h"

namespace trelmo {

// The loop itself; failures and requests to end leave it as exceptions.
void job_loop(AppContext& ctx);

// The loop inside the failure handler. Returns when the program is to end, however that
// came about.
void run_job_loop(AppContext& ctx);

}  // namespace trelmo
