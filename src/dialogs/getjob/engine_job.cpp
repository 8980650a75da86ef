// Converting a submitted job record to the engine's job.
#include "dialogs/getjob/engine_job.h"

#include <string>

#include "base/error.h"

namespace trelmo {

namespace {

// Fills the engine's job from a submitted record, key by key. Two readers guard the type of each
// value: number_of refuses text and code_of refuses numbers, so a mismatch throws before a job is
// returned.
double number_of(const JobRecord& user_pars, const std::string& key) {
    const JobValue& v = user_pars.at(key);
    if (!v.is_number()) {
        throw Error("The value \"" + v.display_text() + "\" of " + key + " is not a number.");
    }
    return v.number();
}

std::string code_of(const JobRecord& user_pars, const std::string& group) {
    const JobValue& v = user_pars.at(group);
    if (v.is_number()) {
        throw Error("The value " + v.display_text() + " of " + group + " is not a code.");
    }
    return v.str();
}

}  // namespace

EngineJob to_engine_job(const JobRecord& user_pars) {
    EngineJob job;
    // The reads run in this order, so when several values are bad the error names the first one,
    // hppi before vppi, and the numbers before the codes.
    job.hppi = number_of(user_pars, "hppi");
    job.vppi = number_of(user_pars, "vppi");
    job.lpic = number_of(user_pars, "lpic");
    job.fw = number_of(user_pars, "fw");
    job.fh = number_of(user_pars, "fh");
    job.marginh = number_of(user_pars, "marginh");
    job.direction = code_of(user_pars, "Sequence direction");
    job.imformat = code_of(user_pars, "Images format");
    job.tpos = code_of(user_pars, "Alignment pattern position");
    return job;
}

}  // namespace trelmo
