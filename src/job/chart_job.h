// The values of a job that the pitch-test chart uses (hppi, vppi, fw, marginh), from a job file
// or typed one by one, and the chart's pitches, each checked as the job form checks its
// entries. trelmo-batch and the workshop window refuse the same input with the same messages.
#pragma once

#include <string>
#include <vector>

#include "base/decimal_range.h"
#include "seq2print/chart/pitch_chart.h"

namespace trelmo {

// The keys of the job values the chart uses, in the job form's order.
const std::vector<std::string>& chart_job_keys();

// hppi, vppi, fw and marginh of the job file, each validated as the job form validates it.
// The other values of the file play no part in the chart. Throws Error naming the file.
PitchChartJob read_chart_job(const std::string& jobfile);

// A typed value of one of chart_job_keys(): the job form's validation of that entry alone.
struct ChartValue {
    bool ok = false;
    double value = 0.0;
    std::string message;  // the job form's message when !ok
};
ChartValue validate_chart_value(const std::string& key, const std::string& text);

// Every pitch must be one that the job form takes as the measured pitch: throws Error
// "The pitch 0 cannot be printed: Value of ... is out of range." for the first that is not.
void check_chart_pitches(const std::vector<DecimalValue>& pitches);

}  // namespace trelmo
