// The whole-program fixture.
#include "app/trelmo_run_fixture.h"

#include <QLabel>
#include <QWidget>
#include <sstream>

#include "imaging/codecs/codec.h"

namespace trelmo::test {

// Drives run_trelmo inside the test process and reads back what it left in the log. A test first
// scripts its dialogs and form actions, then calls run(), which builds the configuration from the
// fixture's members, so a member must be changed before run() to take effect. Platform, memory and
// screen are read through lambdas when the program asks, so they need the fixture alive.
StartupConfig TrelmoRunTest::config() {
    StartupConfig c;
    c.running_from_script = running_from_script;
    c.seams.platform_description = [this] { return platform; };
    c.seams.free_memory = [this] { return free_memory; };
    c.seams.screen_size = [this] { return screen; };
    c.seams.user_data = user_data;
    c.seams.dialogs = &dialogs;
    c.standard_error = &err;
    c.standard_output = &out;
    c.progress_delay = progress_delay;
    return c;
}

int TrelmoRunTest::run() {
    const int status = run_trelmo(config());
    EXPECT_EQ(find_root(), nullptr) << "the main window outlived the program";
    return status;
}

std::vector<std::string> TrelmoRunTest::log_entries() const {
    std::istringstream lines(read_file(log_file().string()));
    std::vector<std::string> entries;
    std::string line;
    std::string message;
    while (std::getline(lines, line)) {
        // A line with a stamp opens a new entry; one without belongs to the entry above it, as
        // with a multi-line exception text. An unstamped line before any entry fails the test.
        if (split_log_line(line, message)) {
            entries.push_back(message);
        } else if (!entries.empty()) {
            entries.back() += "\n" + line;
        } else {
            ADD_FAILURE() << "log line without a time stamp: " << line;
        }
    }
    return entries;
}

std::vector<std::string> TrelmoRunTest::entries_of_last_pass() const {
    const std::vector<std::string> all = log_entries();
    std::vector<std::string> pass;
    for (const std::string& entry : all) {
        // Each start marker throws away what came before and is itself left out: start, A, start,
        // B gives just B. Without a marker every entry is returned.
        if (entry == "Trelmo version 4.3.1 Trelmo execution starts...") {
            pass.clear();
        } else {
            pass.push_back(entry);
        }
    }
    return pass;
}

std::filesystem::path TrelmoRunTest::make_sequence(const std::string& name, int count) {
    const std::filesystem::path dir = tmp.path() / name;
    std::filesystem::create_directories(dir);
    for (int i = 1; i <= count; ++i) {
        // The image number is the seed, so each picture is repeatable.
        write_image(
            (dir / (std::to_string(i) + ".png")).string(),
            random_image(40, 30, PixelFormat{ColorType::RGB, 8}, static_cast<std::uint32_t>(i)),
            {});
    }
    return dir;
}

void TrelmoRunTest::submit_job(const std::string& jobfile) {
    dialogs.open(jobfile);
    driver->on_form([](QWidget* form) { click(form, "Submit"); });
}

void TrelmoRunTest::on_completion_press(const std::string& text) {
    // The text is captured by value because the callback runs later, inside run().
    driver->on_completion([text](QWidget* frame) {
        auto* label = frame->findChild<QLabel*>("info");
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->text().toStdString(), "Job completed.");
        click(frame, text);
    });
}

}  // namespace trelmo::test
