// Converting a submitted job record, or a job file read without the form, to the engine's job.
#include "job/engine_job.h"

#include <string>
#include <vector>

#include "base/error.h"
#include "base/message_text.h"
#include "job/job_file.h"
#include "job/job_validation.h"

namespace trelmo {

namespace {

// A job record becomes the engine's plain struct in two stages: validation of the field entries,
// then typed reading by key. read_engine_job chains both for a file, while a record that is
// already submitted goes straight to to_engine_job. The helpers here check the kind of each value
// before reading it, so a number and a code cannot be mistaken for each other.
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

JobRecord validated_job_values(const std::string& jobfile, const JobRecord& opened,
                               const Fields& fields) {
    std::vector<std::string> entries;
    entries.reserve(fields.size());
    for (const FieldDef& f : fields) {
        // Validation works on entry text, so each stored value is turned back into its display
        // text first, in the order of `fields`, because entries and fields are paired by position.
        entries.push_back(opened.at(f.key).display_text());
    }
    ValidationResult v = validate_entries(fields, entries);
    if (!v.ok) {
        throw Error(path_for_message(jobfile) + ": " + v.message);
    }
    // `accepted` is a member of a local, which a return would copy without the explicit move.
    return std::move(v.accepted);
}

EngineJob read_engine_job(const std::string& jobfile) {
    const Fields& fields = job_fields();
    const Buttons& buttons = job_buttons();
    const JobRecord opened = read_job_file(jobfile, fields, buttons);
    JobRecord user_pars = validated_job_values(jobfile, opened, fields);
    // The validated record holds only the fields. The button groups are copied over unvalidated,
    // and without them to_engine_job would not find its three codes.
    for (const std::string& group : buttons.button_groups) {
        user_pars.set(group, opened.at(group));
    }
    return to_engine_job(user_pars);
}

}  // namespace trelmo
