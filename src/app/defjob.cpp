// Building the job tables and `job_pars`.
#include "app/defjob.h"

#include "app/platform_profile.h"
#include "base/error.h"

namespace trelmo {

// Joins the form's tables to the platform's profile.
JobTables defjob(const std::string& os, const Paths& paths) {
    // An empty jobpath arrives as "."; a record without that entry throws before the platform is
    // looked up.
    std::optional<JobPars> profile = platform_profile(os, path_text(path_of(paths, "jobpath")));
    if (!profile) {
        throw Error("Could not identify operating system.");
    }
    return JobTables{job_fields(), job_buttons(), *profile};
}

}  // namespace trelmo
