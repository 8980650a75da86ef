// What the job loop receives from start-up and shares with the job run.
#pragma once

#include <QPointer>
#include <QWidget>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <string>

#include "app/defjob.h"
#include "app/log.h"
#include "base/cancel_token.h"
#include "job_form/job_form.h"
#include "job_form/job_form_dialogs.h"
#include "settings/paths.h"

namespace trelmo {

struct AppContext {
    QPointer<QWidget> root;  // null once the closed main window is destroyed
    JobTables tables;        // fields, buttons, job_pars
    Paths paths;
    std::filesystem::path paths_file;
    std::string os;
    bool running_from_script = false;
    bool cont = true;
    Log* log = nullptr;
    DialogBackend* dialogs = nullptr;
    std::function<std::uint64_t()> free_memory;
    std::chrono::milliseconds progress_delay{500};
    std::ostream* standard_output = nullptr;
    // Stops the job that runs: set when the main window is closed; the engine checks it
    // between stages and bands, the save between blocks of rows.
    CancelToken cancel;
    // A job whose run could not go on: the next job form is filled with its values.
    std::optional<OpenedJob> job_again;
};

}  // namespace trelmo
