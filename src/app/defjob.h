// `defjob`: the job tables and the platform profile, built once at start-up.
#pragma once

#include <string>

#include "Utilities/paths/paths.h"
#include "dialogs/getjob/form/job_form_pars.h"
#include "dialogs/getjob/job_tables.h"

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
