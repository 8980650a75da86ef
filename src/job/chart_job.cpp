// Reading and checking the chart's job values with the job form's tables and validation.
#include "job/chart_job.h"

#include "base/error.h"
#include "job/engine_job.h"
#include "job/job_file.h"
#include "job/job_tables.h"
#include "job/job_validation.h"

namespace trelmo {

namespace {

// Chart values go through the same field definitions and validate_entries as the job form, so
// bounds and messages cannot drift apart. The lookup here turns a key into its definition and
// throws for an unknown key; the functions below pass the definitions on for a whole file, one
// typed value or a list of pitches.
const FieldDef& field(const std::string& key) {
    for (const FieldDef& f : job_fields()) {
        if (f.key == key) {
            return f;
        }
    }
    throw Error("The job has no field " + key + ".");
}

}  // namespace

const std::vector<std::string>& chart_job_keys() {
    static const std::vector<std::string> keys = {"hppi", "vppi", "fw", "marginh"};
    return keys;
}

PitchChartJob read_chart_job(const std::string& jobfile) {
    const JobRecord opened = read_job_file(jobfile, job_fields(), job_buttons());
    Fields used;
    for (const std::string& key : chart_job_keys()) {
        used.push_back(field(key));
    }
    // Only the four chart fields are validated, so an out-of-range `lpic` in the file does not
    // stop the chart.
    const JobRecord accepted = validated_job_values(jobfile, opened, used);
    PitchChartJob job;
    job.hppi = accepted.at("hppi").number();
    job.vppi = accepted.at("vppi").number();
    job.fw = accepted.at("fw").number();
    job.marginh = accepted.at("marginh").number();
    return job;
}

ChartValue validate_chart_value(const std::string& key, const std::string& text) {
    const ValidationResult v = validate_entries({field(key)}, {text});
    ChartValue result;
    result.ok = v.ok;
    result.message = v.message;
    // A refused entry has no accepted value to read, so `value` stays 0.0 and callers must test
    // `ok` first.
    if (v.ok) {
        result.value = v.accepted.at(key).number();
    }
    return result;
}

void check_chart_pitches(const std::vector<DecimalValue>& pitches) {
    const Fields lpic = {field("lpic")};
    for (const DecimalValue& p : pitches) {
        const ValidationResult v = validate_entries(lpic, {p.text});
        if (!v.ok) {
            throw Error("The pitch " + p.text + " cannot be printed: " + v.message + ".");
        }
    }
}

}  // namespace trelmo
