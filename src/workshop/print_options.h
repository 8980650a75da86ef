// The print step's options beyond the job, the sequence and the print's file: what the main
// window's job form has no room for. Each option has its entry text in PrintOptionEntries, its
// checked value in PrintOptions, its check in check_print_options (a refusal named by its
// entry) and its part in the run in apply_print_options. The page's rows for them are built in
// print_options_page.cpp.
#pragma once

#include <string>
#include <vector>

#include "imaging/codecs/pdf_options.h"
#include "seq2print/press/press_sheet.h"
#include "seq2print/run/job_run.h"
#include "workshop/entry_refusal.h"

namespace trelmo {

// Names of the options' entries, for their refusals and the remembered state.
inline const char* const kUncalibratedEntry = "uncalibrated";
inline const char* const kBleedEntry = "bleed";
inline const char* const kPdfLevelEntry = "pdf level";
inline const char* const kOutputIntentEntry = "output intent";
inline const char* const kOutputConditionEntry = "output condition";

// The options as typed.
struct PrintOptionEntries {
    std::string uncalibrated;  // the canvas before calibration, also written when not empty
    std::string bleed;         // mm of picture beyond the trim on every side; empty for none
    bool marks = false;        // trim and registration marks, colour bar
    bool slug = false;         // the slug line
    // A PDF/X print's level, printing condition's profile file and registered condition's
    // name; taken only when the print's name ends in .pdf.
    PdfLevel pdf_level = PdfLevel::automatic;
    std::string output_intent;
    std::string output_condition;
};

// The options checked.
struct PrintOptions {
    std::string uncalibrated;
    PressOptions press;  // the print made ready for the press (the run's own options)
    PdfOptions pdf;      // of a .pdf print, the output intent read and checked
};

// How the PDF/X messages name the step's controls.
PdfControlNames print_step_pdf_names();

// Checks every option as trelmo-batch checks its own; a refusal per entry goes to `refusals`.
// The PDF/X options go with an `output` ending in .pdf alone, and are left out for another.
PrintOptions check_print_options(const PrintOptionEntries& entries, const std::string& output,
                                 std::vector<EntryRefusal>& refusals);

// Puts the options into the streamed run's job and files.
void apply_print_options(const PrintOptions& options, EngineJob& job, StreamedOutput& files);

}  // namespace trelmo
