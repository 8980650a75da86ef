// Checking the print step's options and handing them to the streamed run.
#include "workshop/print_options.h"

#include "base/error.h"
#include "base/message_text.h"
#include "base/number_text.h"
#include "imaging/codecs/output_check.h"
#include "seq2print/press/bleed_job.h"

namespace trelmo {

PrintOptions check_print_options(const PrintOptionEntries& entries,
                                 std::vector<EntryRefusal>& refusals) {
    PrintOptions options;
    if (!entries.uncalibrated.empty()) {
        try {
            check_output_name(entries.uncalibrated);
            options.uncalibrated = entries.uncalibrated;
        } catch (const Error& e) {
            refusals.push_back({kUncalibratedEntry, e.what()});
        }
    }
    const std::string bleed = entries.bleed;
    if (!bleed.empty()) {
        const std::optional<double> mm = parse_number(bleed);
        if (mm && *mm >= 0.0 && *mm <= kMaxBleedMm) {
            options.press.bleed_mm = *mm;
        } else {
            refusals.push_back({kBleedEntry, quoted_for_message(bleed) +
                                                 " is not a bleed: it needs a number of mm "
                                                 "from 0 to 20."});
        }
    }
    options.press.marks = entries.marks;
    options.press.slug = entries.slug;
    return options;
}

void apply_print_options(const PrintOptions& options, EngineJob&, StreamedOutput& files) {
    files.uncalibrated = options.uncalibrated;
}

}  // namespace trelmo
