// Checking the print step's options and handing them to the streamed run.
#include "workshop/print_options.h"

#include "base/error.h"
#include "base/message_text.h"
#include "base/number_text.h"
#include "imaging/codecs/codec.h"
#include "imaging/codecs/output_check.h"
#include "imaging/codecs/pdf_colour_plan.h"
#include "seq2print/press/bleed_job.h"

namespace trelmo {

namespace {

// The PDF/X options of a .pdf print: the printing condition's profile read and checked now, as
// trelmo-batch reads its --output-intent before the run.
PdfOptions checked_pdf_options(const PrintOptionEntries& entries,
                               std::vector<EntryRefusal>& refusals) {
    PdfOptions pdf;
    pdf.names = print_step_pdf_names();
    pdf.level = entries.pdf_level;
    pdf.output_condition = entries.output_condition;
    // An empty entry is no refusal: nothing is read, and the options go back with the level and
    // the condition's name alone.
    if (!entries.output_intent.empty()) {
        try {
            read_output_intent(entries.output_intent, pdf);
        } catch (const Error& e) {
            // The options are returned even after a refusal, so a caller has to look at `refusals`
            // before it uses them.
            refusals.push_back({kOutputIntentEntry, e.what()});
        }
    }
    return pdf;
}

}  // namespace

// The phrases are set into the middle of a message, hence their lower case. The last two have to
// match the row labels that build_pdf_options gives these entries.
PdfControlNames print_step_pdf_names() {
    PdfControlNames names;
    names.level_x4 = "choose it as the PDF/X level";
    names.output_intent = "the Output intent entry";
    names.output_condition = "the Output condition entry";
    return names;
}

PrintOptions check_print_options(const PrintOptionEntries& entries, const std::string& output,
                                 std::vector<EntryRefusal>& refusals) {
    PrintOptions options;
    if (!entries.uncalibrated.empty()) {
        try {
            check_output_name(entries.uncalibrated);
            options.uncalibrated = entries.uncalibrated;
        } catch (const Error& e) {
            // The error becomes a refusal of this entry and doesn't leave the function, so the
            // bleed and the PDF/X options are still checked and several refusals can come back
            // together.
            refusals.push_back({kUncalibratedEntry, e.what()});
        }
    }
    const std::string bleed = entries.bleed;
    if (!bleed.empty()) {
        const std::optional<double> mm = parse_number(bleed);
        // Both ends of the range are allowed: "0" and "3.5" are taken, while "-1", or a text
        // parse_number finds no number in, is refused and leaves bleed_mm at its default.
        if (mm && *mm >= 0.0 && *mm <= kMaxBleedMm) {
            options.press.bleed_mm = *mm;
        } else {
            // The upper limit is written out in this text, apart from kMaxBleedMm, so a change of
            // the constant needs the words changed too.
            refusals.push_back({kBleedEntry, quoted_for_message(bleed) +
                                                 " is not a bleed: it needs a number of mm "
                                                 "from 0 to 20."});
        }
    }
    options.press.marks = entries.marks;
    options.press.slug = entries.slug;
    // For another name the profile isn't read at all, so a wrong path left in the Output intent
    // entry can't refuse a .tif print.
    if (is_pdf_output(output)) {
        options.pdf = checked_pdf_options(entries, refusals);
    }
    return options;
}

// Only the path of the uncalibrated canvas is handed over here, empty when it isn't wanted; the
// press and PDF/X options stay in `options`.
void apply_print_options(const PrintOptions& options, EngineJob&, StreamedOutput& files) {
    files.uncalibrated = options.uncalibrated;
}

}  // namespace trelmo
