// `defjob`: the job tables and the platform profile, built once at start-up.
#pragma once

#include <string>

#include "job/job_tables.h"
#include "job_form/job_form_pars.h"
#include "settings/paths.h"

namespace trelmo {

struct JobTables {
    Fields fields;
    Buttons buttons;
    JobPars job_pars;
};

// The tables for platform `os`; `initialdir` of `job_pars` is `jobpath` of `paths`. Throws
// Error for a platform without a profile.
JobTables defjob(const std::string& os, const Paths& paths);

}  // namespace trelmo
