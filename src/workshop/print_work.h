// The print step without its window: the entries as typed (the job from a job file or its
// values typed as in the main window's job form, the sequence folder, the print's file and the
// options), checked with the job form's and trelmo-batch's rules and messages, each refusal
// named by its entry; then the same streamed run as trelmo-batch's, which writes the print
// band by band and leaves nothing at its name when it fails or is cancelled.
#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "job/job_value.h"
#include "seq2print/prompt.h"
#include "seq2print/run/job_run.h"
#include "workshop/entry_refusal.h"
#include "workshop/print_options.h"

namespace trelmo {

inline const char* const kSequenceEntry = "sequence";

// The entries of the step as typed.
struct PrintEntries {
    bool from_job_file = true;  // the job from `jobfile`, else from `typed`
    std::string jobfile;
    // The six field keys and the three group names of the job tables to the text typed or the
    // code chosen.
    std::map<std::string, std::string> typed;
    std::string seqdir;
    std::string output;
    PrintOptionEntries options;
};

struct PrintRequest {
    EngineJob job;
    // The job file the job is read from; for typed values, the job file written beside the
    // print (the print's name with ".txt"), so that its preview finds the print's job.
    std::string jobfile;
    std::optional<JobRecord> typed_job;  // the typed values, written to `jobfile` with the print
    std::string seqdir;
    std::string output;
    PrintOptions options;
};

struct CheckedPrint {
    std::optional<PrintRequest> request;  // when nothing was refused
    std::vector<EntryRefusal> refusals;   // at most one per entry
};

// The job file kept beside a print made from typed values: `print` with ".txt".
std::string job_file_beside(const std::string& print);

// Checks every entry: the job file read and validated as trelmo-batch reads it, or each typed
// value as the job form validates its entry; the sequence folder; the print's name as
// trelmo-batch checks it (and, for typed values, that the job file beside it replaces no
// other kind of file); the options.
CheckedPrint check_print(const PrintEntries& entries);

struct MadePrint {
    double lpic = 0.0;      // the pitch the print realises
    std::string direction;  // the sequence direction used
    std::size_t width = 0;  // of the print, the borders of its marks not counted
    std::size_t height = 0;
    std::vector<std::string> press_lines;  // where its trim lies, with press options
};

// Runs the job of `request` as trelmo-batch does (stream_press_job: the print written in bands
// as they are computed, made ready for the press as its options say), then writes the typed job
// beside the print. Questions go to `prompt`; `hooks` hear the stages, the colour notes and
// warnings, the progress and carry the cancel.
MadePrint make_print(const PrintRequest& request, Prompt& prompt, const JobRunHooks& hooks);

}  // namespace trelmo
