// A fixture that runs the whole window program (run_trelmo) with its seams set: a chosen
// platform, free memory and screen, a temporary per-user folder, scripted dialogs and
// captured standard streams.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "app/app_test_fixture.h"
#include "app/startup.h"

namespace trelmo::test {

class TrelmoRunTest : public AppTest {
  protected:
    StartupConfig config();
    // Runs the program; returns its exit status.
    int run();

    // The messages of the log entries (the text after the time and " - "), each entry's
    // following lines joined to it with line breaks. Every entry's stamp is checked.
    std::vector<std::string> log_entries() const;
    // The entries after the last "Trelmo version 4.3.1 Trelmo execution starts...".
    std::vector<std::string> entries_of_last_pass() const;
    std::string paths_text() const { return read_file(paths_file().string()); }
    std::filesystem::path log_file() const { return user_data / "Trelmo.log"; }
    std::filesystem::path paths_file() const { return user_data / "Trelmo_paths.txt"; }

    // Writes `count` numbered images 1.png, 2.png, ... into a new folder `name`.
    std::filesystem::path make_sequence(const std::string& name, int count = 3);

    // Answers the open dialog with `jobfile` and presses Submit in the form.
    void submit_job(const std::string& jobfile);
    // Presses `text` among the completion buttons, checking the label first.
    void on_completion_press(const std::string& text);

    std::string platform = "Linux-6.1.0-x86_64";
    std::uint64_t free_memory = std::uint64_t{1} << 40;
    QSize screen{1280, 1024};
    bool running_from_script = false;
    std::chrono::milliseconds progress_delay{500};
    std::filesystem::path user_data = tmp.path() / "home" / "Kestivo" / "Trelmo";
    std::ostringstream err;
    std::ostringstream out;
};

}  // namespace trelmo::test
