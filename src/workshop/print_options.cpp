// Checking the print step's options and handing them to the streamed run.
#include "workshop/print_options.h"

#include "base/error.h"
#include "imaging/codecs/output_check.h"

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
    return options;
}

void apply_print_options(const PrintOptions& options, EngineJob&, StreamedOutput& files) {
    files.uncalibrated = options.uncalibrated;
}

}  // namespace trelmo
