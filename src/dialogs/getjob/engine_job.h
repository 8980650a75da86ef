// The submitted job as the engine takes it.
#pragma once

#include "dialogs/getjob/job_value.h"
#include "seq2print/job_run.h"

namespace trelmo {

// Reads the six numbers and three codes of a submitted `user_pars` by key. Throws Error when
// a key is missing, a numeric key does not hold a number, or a code is a number.
EngineJob to_engine_job(const JobRecord& user_pars);

}  // namespace trelmo
