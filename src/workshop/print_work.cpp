// Checking the print step's entries and running its job.
#include "workshop/print_work.h"

#include <filesystem>
#include <memory>
#include <system_error>

#include "base/error.h"
#include "base/message_text.h"
#include "imaging/codecs/codec.h"
#include "imaging/codecs/output_check.h"
#include "imaging/codecs/pdf_colour_plan.h"
#include "job/engine_job.h"
#include "job/job_file.h"
#include "job/job_tables.h"
#include "job/job_validation.h"
#include "seq2print/press/press_run.h"
#include "workshop/job_file_offer.h"

namespace trelmo {

namespace {

// Turns the step's entries into a checked request, and that request into a print. check_print runs
// the job, sequence, output and options checks into one shared list of refusals, and fills the
// request only when none of them refused. make_print then works from that request alone, with the
// job as it was read at the check. For typed values job_file_beside ties the two together: the
// name tested by check_output is the name make_print writes after the print.
std::string typed_text(const PrintEntries& e, const std::string& key) {
    const auto it = e.typed.find(key);
    return it != e.typed.end() ? it->second : std::string();
}

// The typed values as the job form submits them: each field's entry validated as the form
// validates it, each group's code one of its buttons'.
std::optional<JobRecord> typed_job(const PrintEntries& e, std::vector<EntryRefusal>& refusals) {
    JobRecord record;
    // A refusal does not stop the loops, so one pass names every field and group that needs
    // correcting.
    bool ok = true;
    for (const FieldDef& f : job_fields()) {
        // Validating one field at a time gives each refusal its own key and message. A key missing
        // from the typed values counts as empty text.
        const ValidationResult v = validate_entries({f}, {typed_text(e, f.key)});
        if (v.ok) {
            record.set(f.key, v.accepted.at(f.key));
        } else {
            refusals.push_back({f.key, v.message});
            ok = false;
        }
    }
    const Buttons& buttons = job_buttons();
    for (std::size_t g = 0; g < buttons.button_groups.size(); ++g) {
        const std::string& group = buttons.button_groups[g];
        const std::string code = typed_text(e, group);
        bool known = false;
        // The entry is compared with the button's code, not with the text shown on it.
        for (const auto& [text, button_code] : buttons.button_texts[g]) {
            known = known || button_code == code;
        }
        if (!known) {
            refusals.push_back({group, "Choose one of the " + group + " buttons."});
            ok = false;
        }
        // An unknown code is stored too, but `ok` is then false and the whole record is dropped
        // below.
        record.set(group, JobValue::text(code));
    }
    if (!ok) {
        return std::nullopt;
    }
    return record;
}

// Fills `typed` only when the values were typed and accepted. For a job file it stays empty, which
// is how check_print and make_print tell the two cases apart.
std::optional<EngineJob> job_of(const PrintEntries& e, std::optional<JobRecord>& typed,
                                std::vector<EntryRefusal>& refusals) {
    if (e.from_job_file) {
        if (e.jobfile.empty()) {
            refusals.push_back({kJobFileEntry, "Choose a job file."});
            return std::nullopt;
        }
        // Only Error becomes a refusal with its own text; any other exception goes on to the
        // caller.
        try {
            return read_engine_job(e.jobfile);
        } catch (const Error& err) {
            refusals.push_back({kJobFileEntry, err.what()});
            return std::nullopt;
        }
    }
    typed = typed_job(e, refusals);
    if (!typed) {
        return std::nullopt;
    }
    return to_engine_job(*typed);
}

bool check_sequence(const std::string& seqdir, std::vector<EntryRefusal>& refusals) {
    // With an error code, is_directory answers false instead of throwing, so a folder that cannot
    // be examined is refused like a missing one.
    std::error_code ec;
    if (seqdir.empty()) {
        refusals.push_back({kSequenceEntry, "Choose the sequence folder."});
    } else if (!std::filesystem::is_directory(seqdir, ec)) {
        refusals.push_back({kSequenceEntry, path_for_message(seqdir) + ": no such folder"});
    } else {
        return true;
    }
    return false;
}

// Returns at the first refusal, so this entry gets at most one message.
bool check_output(const PrintEntries& e, std::vector<EntryRefusal>& refusals) {
    if (e.output.empty()) {
        refusals.push_back({kOutputEntry, "Choose the print's file."});
        return false;
    }
    try {
        // The name check reports by throwing; its text becomes the refusal.
        check_output_name(e.output);
    } catch (const Error& err) {
        refusals.push_back({kOutputEntry, err.what()});
        return false;
    }
    // Only typed values lead to a job file being written; a chosen job file is just read. For a
    // print "a.tif" the name tested is "a.txt": a job file already there is accepted, other
    // content is refused.
    if (!e.from_job_file) {
        const std::string beside = job_file_beside(e.output);
        std::error_code ec;
        if (std::filesystem::exists(beside, ec) && !looks_like_job_file(beside)) {
            refusals.push_back({kOutputEntry, "The print's job is kept beside it in " +
                                                  quoted_path_for_message(beside) +
                                                  ", which holds something else; choose "
                                                  "another name for the print."});
            return false;
        }
    }
    return true;
}

// A writer opener for the PDF `path` (the print, or the canvas before calibration) with the
// step's PDF/X options beside the run's boxes: what the printing condition lacks is said with
// the run's warnings, once for both files, though a writer opened on trial may be opened again.
PrintWriterOpener pdf_opener(const std::string& path, const PrintRequest& request,
                             const JobRunHooks& hooks, std::shared_ptr<bool> said) {
    // `request` and `hooks` are held by reference and must outlive the opener; the path and the
    // shared flag are held by value.
    return [path, &request, &hooks, said](std::size_t width, std::size_t height, PixelFormat format,
                                          const WriteOptions& written) {
        const WriteOptions o = with_pdf_options(written, request.options.pdf);
        // The plan is made from the same options the writer gets, so its warnings fit the file
        // being opened.
        const PdfColourPlan plan = plan_pdf_colour(path, format, o);
        for (const std::string& w : plan.warnings) {
            // The flag is raised only after the loop, so the first opening can tell several
            // warnings and later openings, of either file, tell none.
            if (!*said && hooks.on_warning) {
                hooks.on_warning(w);
            }
        }
        *said = true;
        return open_image_writer(path, width, height, format, o);
    };
}

}  // namespace

// Only the last extension is replaced: "print.v2.tif" gives "print.v2.txt", and a name without one
// gains ".txt". Prints that differ only in that extension, such as "a.tif" and "a.pdf", therefore
// share one job file.
std::string job_file_beside(const std::string& print) {
    return std::filesystem::path(print).replace_extension(".txt").string();
}

CheckedPrint check_print(const PrintEntries& e) {
    CheckedPrint checked;
    std::optional<JobRecord> typed;
    // The checks run one after another before any result is tested, so a refused job does not hide
    // a refused folder or output.
    const std::optional<EngineJob> job = job_of(e, typed, checked.refusals);
    const bool sequence_ok = check_sequence(e.seqdir, checked.refusals);
    const bool output_ok = check_output(e, checked.refusals);
    // check_print_options returns options, not success, so its refusals show only as growth of the
    // list. With one refusal from the sequence folder and one from the options, the count goes
    // from 1 to 2.
    const std::size_t refused = checked.refusals.size();
    PrintOptions options = check_print_options(e.options, e.output, checked.refusals);
    if (!job || !sequence_ok || !output_ok || checked.refusals.size() != refused) {
        return checked;
    }
    PrintRequest request;
    request.job = *job;
    // For typed values this is the file still to be written; otherwise it is the one the job was
    // just read from.
    request.jobfile = typed ? job_file_beside(e.output) : e.jobfile;
    request.typed_job = std::move(typed);
    request.seqdir = e.seqdir;
    request.output = e.output;
    request.options = std::move(options);
    checked.request = std::move(request);
    return checked;
}

MadePrint make_print(const PrintRequest& request, Prompt& prompt, const JobRunHooks& hooks) {
    // A copy, because the request is const and the job is handed on to apply_print_options.
    EngineJob job = request.job;
    StreamedOutput files(request.output, "", 0);
    if (is_pdf_output(request.output)) {
        // One flag for both openers, so the print and the canvas do not repeat each other's
        // warnings.
        auto said = std::make_shared<bool>(false);
        files.open_print = pdf_opener(request.output, request, hooks, said);
        if (is_pdf_output(request.options.uncalibrated)) {
            files.open_canvas = pdf_opener(request.options.uncalibrated, request, hooks, said);
        }
    }
    apply_print_options(request.options, job, files);
    // Only the job file's name is passed on here, without its folder.
    const PressJob pressed = stream_press_job(
        job, request.options.press, std::filesystem::path(request.jobfile).filename().string(),
        request.seqdir, prompt, hooks, files);
    const StreamedJob& run = pressed.run;
    // Written last, so a run that throws leaves no new job file behind. If this write fails the
    // print already exists, and the new message says so.
    if (request.typed_job) {
        try {
            write_job_file(request.jobfile, *request.typed_job);
        } catch (const Error& e) {
            throw Error("The print " + quoted_path_for_message(request.output) +
                        " was written; its job file was not: " + e.what());
        }
    }
    MadePrint made{run.lpic, run.direction, run.width, run.height, {}};
    // Without a layout the press lines stay empty.
    if (pressed.layout) {
        made.press_lines = press_lines(*pressed.layout, pressed.picture_note);
    }
    return made;
}

}  // namespace trelmo
