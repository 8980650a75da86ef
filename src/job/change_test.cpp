// The change test: whether a submitted job differs from the job that was opened.
#include "job/job_validation.h"

namespace trelmo {

namespace {

// True when some key of `a` is missing from `b` or holds a different value there.
bool has_other_value(const JobRecord& a, const JobRecord& b) {
    for (const auto& [key, value] : a.entries()) {
        const JobValue* other = b.find(key);
        if (other == nullptr || !(*other == value)) {
            return true;
        }
    }
    return false;
}

}  // namespace

bool job_differs(const JobRecord& user_pars, const JobRecord& openedjob_pars) {
    return has_other_value(user_pars, openedjob_pars) || has_other_value(openedjob_pars, user_pars);
}

}  // namespace trelmo
