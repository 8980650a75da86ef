// The job run. The engine runs the stages from reading the sequence to the calibration and
// reports each one through the hooks; the window shows and logs them. The first four stages
// let the window's events run once.
//
// The engine's work and the save run on a worker thread, so that the window keeps painting
// and shows the progress of a long stage; the user's clicks and keys wait meanwhile, but a
// close of the main window is taken at once: it sets the run's cancel token, the engine stops
// at its next check, and the job is abandoned with nothing saved. Everything that touches the
// window (stage messages, event runs, questions, boxes, the remembered folders) runs on the
// toolkit's thread.
//
// The print is streamed band by band into a temporary file while it is computed (KeptPrint),
// and "Saving..." makes the chosen file from it, so the window holds no more of the print
// than trelmo-batch does.
#include "app/job_runner.h"

#include <QObject>
#include <filesystem>
#include <vector>

#include "app/app_identity.h"
#include "app/checksize.h"
#include "app/image_release.h"
#include "app/kept_print.h"
#include "app/save_print.h"
#include "app/sequence_folder.h"
#include "app/status_frame.h"
#include "app/window_closed.h"
#include "app/window_progress.h"
#include "base/error.h"
#include "base/message_text.h"
#include "base/number_text.h"
#include "job/engine_job.h"
#include "job_form/job_form_wait.h"
#include "job_form/job_form_window.h"
#include "seq2print/run/job_run.h"
#include "window_work/dialog_prompt.h"
#include "window_work/gui_thread.h"

namespace trelmo {

namespace {

void require_window(const AppContext& ctx) {
    if (!window_is_open(ctx.root)) {
        throw WindowClosed();
    }
}

void begin_stage(AppContext& ctx, StatusFrame& status, const std::string& stage, bool run_events) {
    ctx.log->info(program_line(stage));
    status.set_info(stage);
    if (run_events) {
        run_pending_events();
    }
    require_window(ctx);
}

// Runs `work` beside the window; a stop asked for by the closed window is the window's close.
void run_stopping_on_close(AppContext& ctx, const std::function<void()>& work) {
    try {
        run_in_background(work, ctx.root);
    } catch (const Cancelled&) {
        require_window(ctx);
        throw;
    }
}

// The warning when the print is made again because its temporary copy did not fit.
std::string fall_back_warning(const TemporaryPrintFull& full, const KeptPrint& print) {
    const std::filesystem::path next = print.place();
    return "The print's temporary copy did not fit in " +
           quoted_path_for_message(full.folder().string()) + "; the print is made again " +
           (next.empty() ? std::string("in memory.")
                         : "in " + quoted_path_for_message(next.string()) + ".");
}

// Runs the engine into `print`. When the print's temporary copy does not fit where it went,
// the job runs again into the next place; when none is left, an "Error" box says so and the
// job form comes again with the job's values. Returns false then.
bool compute_print(AppContext& ctx, StatusFrame& status, WindowProgress& progress, KeptPrint& print,
                   const std::function<void()>& run, const OpenedJob& job) {
    for (;;) {
        try {
            run_stopping_on_close(ctx, run);
            progress.stop();
            return true;
        } catch (const TemporaryPrintFull& full) {
            progress.stop();
            ctx.log->info(program_line(full.what()));
            require_window(ctx);  // closed meanwhile: the close ends the job, no box
            if (!print.fall_back(full)) {
                ctx.dialogs->show_error(ctx.root.data(), "Error", full.what());
                ctx.job_again = job;
                return false;
            }
            const std::string line = warning_line(fall_back_warning(full, print));
            ctx.log->info(program_line(line));
            status.clear_warnings();
            status.add_warning(line);
        } catch (...) {
            progress.stop();
            throw;
        }
    }
}

// The engine's reports, each shown and logged on the toolkit's thread.
JobRunHooks window_hooks(AppContext& ctx, StatusFrame& status, WindowProgress& progress) {
    JobRunHooks hooks;
    hooks.on_stage = [&](const std::string& stage) {
        call_on_gui_thread([&] {
            begin_stage(ctx, status, stage, true);
            progress.start_stage();
        });
    };
    hooks.after_read = [&] { call_on_gui_thread([&] { savepaths(ctx.paths, ctx.paths_file); }); };
    hooks.on_colour_note = [&](const std::string& note) {
        call_on_gui_thread([&] { ctx.log->info(program_line(note)); });
    };
    hooks.on_warning = [&](const std::string& warning) {
        call_on_gui_thread([&] {
            const std::string line = warning_line(warning);
            ctx.log->info(program_line(line));
            status.add_warning(line);
        });
    };
    hooks.progress = &progress;
    hooks.cancel = &ctx.cancel;
    return hooks;
}

// "Saving...": the save dialog and the write from the kept print beside the window, as often
// as a write fails; saved or not, the kept print goes.
void save_kept_print(AppContext& ctx, WindowProgress& progress, KeptPrint& print) {
    const PrintWriter write_in_background = [&](const std::string& path) {
        progress.start_stage();
        try {
            run_stopping_on_close(ctx, [&] { print.save(path, progress, ctx.cancel); });
        } catch (...) {
            progress.stop();
            throw;
        }
        progress.stop();
        require_window(ctx);
    };
    save_print(write_in_background, ctx.paths, ctx.paths_file, *ctx.dialogs, ctx.root);
    print.discard();
}

}  // namespace

std::vector<std::filesystem::path> print_folders(const Paths& paths,
                                                 const std::filesystem::path& user_data) {
    const std::filesystem::path outpath = path_of(paths, "outpath");
    if (outpath.is_absolute()) {
        return {outpath.lexically_normal(), user_data};
    }
    return {user_data};
}

void run_one_job(AppContext& ctx, const JobRecord& user_pars, const std::string& jobfile) {
    require_window(ctx);  // a job never starts on a closed window
    if (!jobfile.empty()) {
        set_path(ctx.paths, "jobpath", std::filesystem::path(jobfile).parent_path());
        savepaths(ctx.paths, ctx.paths_file);
    }
    const EngineJob job = to_engine_job(user_pars);
    // The print of the job before is freed before this one weighs the free memory.
    wait_for_releases();

    StatusFrame status = makeui(ctx.root);
    run_pending_events();
    require_window(ctx);

    const std::string seqpath =
        choose_sequence_folder(ctx.os, path_of(ctx.paths, "jobpath"), *ctx.dialogs, ctx.root);
    if (seqpath.empty()) {
        throw EndRequest("The sequence folder dialog was cancelled.");
    }
    // What this run holds depends on its sequence, so the check follows the folder's choice.
    checksize(window_memory_estimate(job, seqpath,
                                     print_folders(ctx.paths, ctx.paths_file.parent_path())),
              ctx.free_memory, *ctx.dialogs, ctx.root);
    require_window(ctx);

    // The window's close stops the run, whichever stage it comes in.
    ctx.cancel.reset();
    QObject close_watch;
    on_window_gone(ctx.root, &close_watch, [&ctx] { ctx.cancel.cancel(); });

    DialogPrompt prompt(*ctx.dialogs, ctx.root);
    WindowProgress progress(status.progress_bar, ctx.progress_delay);
    const JobRunHooks hooks = window_hooks(ctx, status, progress);

    KeptPrint print(print_folders(ctx.paths, ctx.paths_file.parent_path()), ctx.free_memory);
    StreamedOutput files;
    files.open_print = [&print](std::size_t width, std::size_t height, PixelFormat format,
                                const WriteOptions& options) {
        return print.open(width, height, format, options);
    };
    files.saving_stage = false;  // the file is made at "Saving...", from the kept print
    StreamedJob result;
    if (!compute_print(
            ctx, status, progress, print,
            [&] { result = stream_job(job, seqpath, prompt, hooks, files); },
            OpenedJob{user_pars, jobfile})) {
        return;
    }
    require_window(ctx);  // closed while the last stage worked
    if (ctx.running_from_script) {
        *ctx.standard_output << "used lpic: " << format_number(result.lpic) << std::endl;
    }

    begin_stage(ctx, status, "Saving...", false);
    save_kept_print(ctx, progress, print);

    begin_stage(ctx, status, "Job completed.", false);
    make_buttons(status, ctx.cont);
    wait_until_destroyed(status.info_frame, ctx.root);
}

}  // namespace trelmo
