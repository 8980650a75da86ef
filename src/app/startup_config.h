// What start-up takes from its surroundings: whether this is a development-tree run, and
// the seams through which it reads the system (platform, free memory, screen, per-user
// folder) and shows dialogs. Tests replace any of them.
#pragma once

#include <QSize>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <iostream>
#include <ostream>
#include <string>

#include "app/main_window.h"
#include "app/platform_description.h"
#include "base/free_memory.h"
#include "job_form/job_form_dialogs.h"

namespace trelmo {

// A build with TRELMO_PACKAGED is the packaged application; any other build runs from the
// development tree.
#if defined(TRELMO_PACKAGED) && TRELMO_PACKAGED
inline constexpr bool kDevelopmentTreeBuild = false;
#else
inline constexpr bool kDevelopmentTreeBuild = true;
#endif

struct Seams {
    std::function<std::string()> platform_description = system_platform_description;
    std::function<std::uint64_t()> free_memory = system_free_memory;
    std::function<QSize()> screen_size = primary_screen_size;
    std::filesystem::path user_data;   // empty: the system's per-user data folder
    DialogBackend* dialogs = nullptr;  // null: Qt's dialogs and message boxes
};

struct StartupConfig {
    // True: log to standard error and print the realised pitch; false: log to Trelmo.log.
    bool running_from_script = kDevelopmentTreeBuild;
    Seams seams;
    // How long a stage runs before its progress bar shows; tests show it at once.
    std::chrono::milliseconds progress_delay{500};
    std::ostream* standard_error = &std::cerr;
    std::ostream* standard_output = &std::cout;
};

}  // namespace trelmo
