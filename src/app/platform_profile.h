// The platform profile: the dialog settings and window size that differ between the
// platforms the program knows ("Windo", "macOS", "Linux").
#pragma once

#include <optional>
#include <string>

#include "job_form/job_form_pars.h"

namespace trelmo {

// `job_pars` for the platform tag `os`, with `initialdir` as the job dialogs' start folder;
// nothing for a platform without a profile.
std::optional<JobPars> platform_profile(const std::string& os, const std::string& initialdir);

}  // namespace trelmo
