// The job run. The engine runs the stages from reading the sequence to the calibration and
// reports each one through the hooks; the window shows and logs them. The first four stages
// let the window's events run once, and a main window closed meanwhile abandons the job.
//
// The engine's work and the write of the print run on a worker thread, so that the window
// keeps painting and shows the progress of a long stage; the user's input waits meanwhile.
// Everything that touches the window (stage messages, event runs, questions, boxes, the
// remembered folders) runs on the toolkit's thread.
#include "app/job_runner.h"

#include <filesystem>

#include "app/app_identity.h"
#include "app/checksize.h"
#include "app/dialog_prompt.h"
#include "app/gui_thread.h"
#include "app/save_print.h"
#include "app/sequence_folder.h"
#include "app/status_frame.h"
#include "app/window_closed.h"
#include "app/window_progress.h"
#include "base/error.h"
#include "base/number_text.h"
#include "dialogs/getjob/engine_job.h"
#include "dialogs/getjob/form/job_form_wait.h"
#include "dialogs/getjob/form/job_form_window.h"
#include "imaging/codecs/codec.h"
#include "seq2print/run/job_run.h"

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

}  // namespace

void run_one_job(AppContext& ctx, const JobRecord& user_pars, const std::string& jobfile) {
    require_window(ctx);  // a job never starts on a closed window
    if (!jobfile.empty()) {
        set_path(ctx.paths, "jobpath", std::filesystem::path(jobfile).parent_path());
        savepaths(ctx.paths, ctx.paths_file);
    }
    const EngineJob job = to_engine_job(user_pars);
    checksize(frame_pixel_count(job), ctx.free_memory, *ctx.dialogs, ctx.root);
    require_window(ctx);

    StatusFrame status = makeui(ctx.root);
    run_pending_events();
    require_window(ctx);

    const std::string seqpath =
        choose_sequence_folder(ctx.os, path_of(ctx.paths, "jobpath"), *ctx.dialogs, ctx.root);
    if (seqpath.empty()) {
        throw EndRequest("The sequence folder dialog was cancelled.");
    }

    DialogPrompt prompt(*ctx.dialogs, ctx.root);
    WindowProgress progress(status.progress_bar, ctx.progress_delay);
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
    hooks.on_colour_warning = [&](const std::string& warning) {
        call_on_gui_thread([&] { ctx.log->info(program_line("Warning: " + warning)); });
    };
    hooks.progress = &progress;
    JobResult result;
    run_in_background([&] { result = run_job(job, seqpath, prompt, hooks); });
    progress.stop();
    require_window(ctx);  // closed while the last stage worked
    if (ctx.running_from_script) {
        *ctx.standard_output << "used lpic: " << format_number(result.lpic) << std::endl;
    }

    begin_stage(ctx, status, "Saving...", false);
    const PrintWriter write_in_background = [&](const std::string& path, const Image& image,
                                                const WriteOptions& options) {
        progress.start_stage();
        try {
            run_in_background([&] { write_image(path, image, options, progress); });
        } catch (...) {
            progress.stop();
            throw;
        }
        progress.stop();
    };
    save_print({&result.image, job.hppi, job.vppi, &result.icc_profile}, ctx.paths, ctx.paths_file,
               *ctx.dialogs, ctx.root, write_in_background);

    begin_stage(ctx, status, "Job completed.", false);
    make_buttons(status, ctx.cont);
    result = JobResult{};  // the canvas is released before the wait
    wait_until_destroyed(status.info_frame, ctx.root);
}

}  // namespace trelmo
