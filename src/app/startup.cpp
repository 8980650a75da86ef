// Start-up in its fixed order. Before the job loop there is no failure handler: a failure
// here is shown in an "Error" box (and logged once the log is open) and ends the program.
#include "app/startup.h"

#include <QGuiApplication>
#include <QPointer>
#include <QWidget>
#include <exception>
#include <filesystem>
#include <memory>
#include <system_error>

#include "app/app_context.h"
#include "app/app_identity.h"
#include "app/defjob.h"
#include "app/failure_handler.h"
#include "app/job_loop.h"
#include "app/job_runner.h"
#include "app/log.h"
#include "app/platform_profile.h"
#include "app/print_temporary.h"
#include "app/user_data.h"
#include "base/atomic_file.h"
#include "base/error.h"
#include "base/message_text.h"
#include "job_form/job_form_qt_dialogs.h"

namespace trelmo {

namespace {

// The per-user data folder with its missing parents; a failure names the folder.
void create_user_data_folder(const std::filesystem::path& folder) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) {
        throw Error("Cannot create the folder " + quoted_path_for_message(folder.string()) + ": " +
                    system_reason(ec.value()) + ".");
    }
}

}  // namespace

int run_trelmo(const StartupConfig& config) {
    QtDialogBackend qt_dialogs;
    DialogBackend& dialogs = config.seams.dialogs != nullptr ? *config.seams.dialogs : qt_dialogs;
    // The program ends when its job loop ends, not when its last window closes.
    QGuiApplication::setQuitOnLastWindowClosed(false);

    const std::string os = platform_tag(config.seams.platform_description());
    const std::filesystem::path user_data =
        config.seams.user_data.empty() ? standard_user_data_folder() : config.seams.user_data;
    if (!platform_profile(os, "")) {
        dialogs.show_error(nullptr, "Error", "Could not identify operating system.");
        return 0;
    }

    std::unique_ptr<Log> log;
    QPointer<QWidget> root;
    try {
        create_user_data_folder(user_data);
        const std::filesystem::path logfile = log_file_in(user_data);
        const std::filesystem::path paths_file = paths_file_in(user_data);
        log = config.running_from_script ? std::make_unique<Log>(*config.standard_error)
                                         : std::make_unique<Log>(logfile);
        log->info(program_line("Launched"));
        // The image reader has no pixel-count limit to lift.

        Paths paths = openpaths(default_paths(), paths_file);
        savepaths(paths, paths_file);
        // Prints kept aside by a run that was killed: removed without a word.
        remove_stale_print_temporaries(print_folders(paths, user_data));
        JobTables tables = defjob(os, paths);
        root = getroot(tables.job_pars, config.seams.screen_size());

        AppContext ctx;
        ctx.root = root;
        ctx.tables = std::move(tables);
        ctx.paths = std::move(paths);
        ctx.paths_file = paths_file;
        ctx.os = os;
        ctx.running_from_script = config.running_from_script;
        ctx.cont = true;
        ctx.log = log.get();
        ctx.dialogs = &dialogs;
        ctx.free_memory = config.seams.free_memory;
        ctx.progress_delay = config.progress_delay;
        ctx.standard_output = config.standard_output;
        run_job_loop(ctx);
    } catch (...) {
        const std::exception_ptr failure = std::current_exception();
        if (log) {
            log->exception(describe_failure(failure));
        }
        const std::string message = failure_message(failure);
        dialogs.show_error(root.data(), "Error",
                           message.empty() ? "Trelmo could not start." : message);
    }
    delete root.data();
    return 0;
}

}  // namespace trelmo
