// The job loop and its failure handler.
#include "app/job_loop.h"

#include <exception>
#include <utility>

#include "app/app_identity.h"
#include "app/failure_handler.h"
#include "app/job_runner.h"
#include "app/window_closed.h"
#include "job_form/job_form.h"
#include "job_form/job_form_window.h"

namespace trelmo {

// Alternates between the job form and the job run until ctx.cont turns false, which a quit in the
// form or the run itself can cause. A run that could not go on leaves its values in ctx.job_again,
// and the next pass opens the form with them.
void job_loop(AppContext& ctx) {
    while (ctx.cont) {
        ctx.log->info(program_line("Trelmo execution starts..."));
        GetJobResult job;
        while (!job.submitted && !job.quitted) {
            if (!window_is_open(ctx.root)) {
                throw WindowClosed();
            }
            // Set afresh for each form, because a run may have changed the remembered job folder.
            ctx.tables.job_pars.initialdir = path_text(path_of(ctx.paths, "jobpath"));
            if (ctx.job_again) {
                const OpenedJob again = std::move(*ctx.job_again);
                // Moving the value out leaves the optional engaged; without the reset, the next
                // form would take the moved-from job.
                ctx.job_again.reset();
                job = getjob_again(ctx.tables.fields, ctx.tables.buttons, ctx.tables.job_pars,
                                   ctx.root, *ctx.dialogs, again);
            } else {
                job = getjob(ctx.tables.fields, ctx.tables.buttons, ctx.tables.job_pars, ctx.root,
                             *ctx.dialogs);
            }
        }
        ctx.cont = !job.quitted;
        if (ctx.cont) {
            run_one_job(ctx, job.user_pars, job.jobfile);
        }
    }
}

void run_job_loop(AppContext& ctx) {
    try {
        job_loop(ctx);
    } catch (...) {
        handle_failure(std::current_exception(), *ctx.log, *ctx.dialogs, ctx.root.data());
    }
}

}  // namespace trelmo
