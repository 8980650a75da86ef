// The submitted job as the engine takes it, from the job form or straight from a job file.
#pragma once

#include <string>

#include "job/job_tables.h"
#include "job/job_value.h"
#include "seq2print/run/job_run.h"

namespace trelmo {

// Reads the six numbers and three codes of a submitted `user_pars` by key. Throws Error when
// a key is missing, a numeric key does not hold a number, or a code is a number.
EngineJob to_engine_job(const JobRecord& user_pars);

// The values of `fields` in `opened` (the job file `jobfile` as read), validated as the job
// form validates its entries. Throws Error naming the file at the first value not accepted.
JobRecord validated_job_values(const std::string& jobfile, const JobRecord& opened,
                               const Fields& fields);

// Reads the job file and validates it as the job form validates its entries, for a run
// without the form. Throws Error naming the file when it cannot be read or a value is wrong.
EngineJob read_engine_job(const std::string& jobfile);

}  // namespace trelmo
