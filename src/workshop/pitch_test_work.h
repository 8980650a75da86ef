// The pitch-test step without its window: the entries as typed, checked with the command
// line's checks and messages (each refusal named by the entry it concerns), and the chart
// made and written with progress and a cancel token.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/cancel_token.h"
#include "base/decimal_range.h"
#include "base/progress.h"
#include "imaging/text_render.h"
#include "seq2print/chart/pitch_chart.h"
#include "workshop/entry_refusal.h"

namespace trelmo {

// The entries of the step as typed.
struct PitchTestEntries {
    bool from_job_file = true;                 // the job values from `jobfile`, else typed
    std::string jobfile;                       //
    std::map<std::string, std::string> typed;  // by key of chart_job_keys()
    std::string from, to, step;                // the range of pitches
    std::string output;                        // the chart's file
};

// Names of the entries a refusal can concern, beside kJobFileEntry, kOutputEntry and the keys
// of chart_job_keys().
inline const char* const kRangeEntry = "range";

struct PitchTestRequest {
    PitchChartJob job;
    std::vector<DecimalValue> pitches;
    std::string output;
};

struct CheckedPitchTest {
    std::optional<PitchTestRequest> request;  // when nothing was refused
    std::vector<EntryRefusal> refusals;       // at most one per entry, in the step's order
};

// Checks every entry: the job file or the typed values as the job form checks them, the
// range as FROM:TO:STEP of at most kMaxPitchBands values whose every pitch the job can print,
// the output name as trelmo-batch checks it.
CheckedPitchTest check_pitch_test(const PitchTestEntries& entries);

// The range of pitches the three texts give (what --pitch-test takes as FROM:TO:STEP). Throws
// Error with the command line's message.
std::vector<DecimalValue> pitch_range(const std::string& from, const std::string& to,
                                      const std::string& step);

// "13 bands" for a range the texts give, or the reason it gives none.
std::string band_count_text(const std::string& from, const std::string& to,
                            const std::string& step);

// Builds the chart of `request` with `font` and writes it to its output (the same bytes as
// trelmo-batch --pitch-test writes): `progress` hears the bands made, then the rows written;
// `cancel` is checked between bands and between blocks of rows, and a cancelled or failed
// chart leaves no file and keeps an earlier one. Returns the bands.
std::vector<PitchBand> make_pitch_test_chart(const PitchTestRequest& request, const Font& font,
                                             Progress& progress, const CancelToken& cancel);

}  // namespace trelmo
