// The window program driven from outside, through the X server's event queue, as a user and a
// window manager drive it: the close of the main window sent as a WM_DELETE_WINDOW client
// message, and clicks made with the pointer (XTest). These run on an X display (Xvfb); in
// the offscreen run they are not registered.
#include <QLabel>
#include <QObject>
#include <QProgressBar>
#include <QPushButton>
#include <QWidget>
#include <algorithm>
#include <optional>

#include "app/trelmo_run_fixture.h"
#include "app/x11_input.h"
#include "imaging/codecs/codec.h"

namespace trelmo::test {
namespace {

namespace fs = std::filesystem;

bool starts_with(const std::string& text, const std::string& prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

class WindowEvents : public TrelmoRunTest {
  protected:
    void SetUp() override {
        TrelmoRunTest::SetUp();
        if (!on_x_display()) {
            GTEST_SKIP() << "needs an X display (run under tests/tools/with_xvfb.sh)";
        }
        progress_delay = std::chrono::milliseconds(0);
        prints = tmp.path() / "prints";
        fs::create_directories(prints);
        fs::create_directories(user_data);
        // The kept print waits in the remembered output folder.
        write_file(paths_file().string(),
                   "jobpath?" + tmp.path().string() + "\noutpath?" + prints.string() + "\n");
        // A print of about 130 MB: its stages last long enough to be interrupted.
        jobfile = job_of_size("job.txt", 100);
        seq = make_sequence("seq");
    }

    // A job whose picture is `mm` x `mm` at 2400 x 1200 ppi.
    std::string job_of_size(const std::string& name, int mm) {
        const std::string size = std::to_string(mm) + ".0";
        return write_job(
            tmp, name,
            {"hppi:2400.0", "vppi:1200.0", "lpic:60.0", "fw:" + size, "fh:" + size, "marginh:2.0",
             "Sequence direction:LR", "Images format:png", "Alignment pattern position:ext"});
    }

    // Calls `action` once, the first time the progress bar moves during `stage`.
    static void when_stage_moves(const std::string& stage, std::function<void()> action) {
        QWidget* root = find_root();
        ASSERT_NE(root, nullptr);
        auto* bar = root->findChild<QProgressBar*>("progress");
        auto* label = root->findChild<QLabel*>("info");
        ASSERT_NE(bar, nullptr);
        auto done = std::make_shared<bool>(false);
        QObject::connect(bar, &QProgressBar::valueChanged, bar, [=](int value) {
            if (!*done && value > 0 && label->text().toStdString() == stage) {
                *done = true;
                action();
            }
        });
    }

    void expect_nothing_left_behind() {
        EXPECT_EQ(names_in(prints), std::vector<std::string>{});
        EXPECT_EQ(names_in(user_data),
                  (std::vector<std::string>{"Trelmo.log", "Trelmo_paths.txt"}));
    }

    void expect_ended_by_the_close() {
        const std::vector<std::string> entries = log_entries();
        ASSERT_FALSE(entries.empty());
        EXPECT_TRUE(starts_with(entries.back(), "Exception occurred\nWindowClosed"))
            << entries.back();
        for (const DialogCall& e : dialogs.of_kind("error")) {
            ADD_FAILURE() << "an error box: " << e.message;
        }
    }

    fs::path prints;
    std::string jobfile;
    fs::path seq;
};

// The close comes while the print is computed: the engine stops, no save dialog comes, and
// the program ends through the failure handler with nothing written.
TEST_F(WindowEvents, AWindowManagersCloseDuringCalibratingAbandonsTheJob) {
    submit_job(jobfile);
    dialogs.folder(seq.string(),
                   [] { when_stage_moves("Calibrating...", [] { send_wm_close(find_root()); }); });
    EXPECT_EQ(run(), 0);
    expect_ended_by_the_close();
    EXPECT_TRUE(dialogs.of_kind("save").empty());
    const std::vector<std::string> pass = entries_of_last_pass();
    EXPECT_EQ(std::count(pass.begin(), pass.end(), "Trelmo version 4.3.1 Saving..."), 0);
    expect_nothing_left_behind();
}

// The close comes while the chosen file is written: the write stops, and neither the file
// nor the kept print stays.
TEST_F(WindowEvents, AWindowManagersCloseWhileSavingLeavesNoFile) {
    submit_job(jobfile);
    dialogs.folder(seq.string());
    dialogs.save((prints / "print.png").string(),
                 [] { when_stage_moves("Saving...", [] { send_wm_close(find_root()); }); });
    EXPECT_EQ(run(), 0);
    expect_ended_by_the_close();
    const std::vector<std::string> pass = entries_of_last_pass();
    EXPECT_EQ(std::count(pass.begin(), pass.end(), "Trelmo version 4.3.1 Job completed."), 0);
    expect_nothing_left_behind();
}

// The same close while the print is held in memory (neither the output folder nor the
// per-user folder lies on a disk: both on a memory file system): the write stops at its next
// block of rows, nothing is left at the name, and the earlier file there stays.
TEST_F(WindowEvents, AWindowManagersCloseWhileSavingFromMemoryLeavesTheEarlierFile) {
    if (!fs::is_directory("/dev/shm")) {
        GTEST_SKIP() << "no memory file system";
    }
    const fs::path shm = fs::path("/dev/shm") / fs::path(tmp.path()).filename();
    prints = shm / "prints";
    user_data = shm / "home" / "Kestivo" / "Trelmo";
    fs::create_directories(prints);
    fs::create_directories(user_data);
    write_file(paths_file().string(),
               "jobpath?" + tmp.path().string() + "\noutpath?" + prints.string() + "\n");
    const std::string earlier = (prints / "print.tif").string();
    write_file(earlier, "earlier");
    submit_job(jobfile);
    dialogs.folder(seq.string());
    dialogs.save(earlier,
                 [] { when_stage_moves("Saving...", [] { send_wm_close(find_root()); }); });
    EXPECT_EQ(run(), 0);
    expect_ended_by_the_close();
    EXPECT_EQ(names_in(prints), std::vector<std::string>{"print.tif"});
    EXPECT_TRUE(read_file(earlier) == "earlier") << "the earlier file changed";
    fs::remove_all(shm);
}

// A click on the empty window while the print is saved lands on no button: not on "Quit" or
// "New job", which appear under the pointer only afterwards. The first job shows where the
// button will be; during the second job's save the pointer clicks there. The second
// completion screen then shows and waits, and its own "Quit" ends the program.
class ClickWhileSaving : public WindowEvents, public ::testing::WithParamInterface<const char*> {};

TEST_P(ClickWhileSaving, PressesNoButtonThatAppearsLater) {
    const std::string target = GetParam();
    jobfile = job_of_size("small.txt", 40);  // about 20 MB: the PNG takes a moment
    QPoint spot;
    int completions = 0;
    submit_job(jobfile);
    dialogs.folder(seq.string()).save((prints / "first.tif").string());
    driver->on_completion([&](QWidget* frame) {
        ++completions;
        QWidget* b = button(frame, target);
        ASSERT_NE(b, nullptr);
        spot = b->mapToGlobal(b->rect().center());
        QWidget* repeat = button(frame, "New job");
        mouse_click_at(repeat->mapToGlobal(repeat->rect().center()));
    });
    // The second job, once "New job" has brought the form back.
    submit_job(jobfile);
    dialogs.folder(seq.string());
    dialogs.save((prints / "second.png").string(), [&] {
        when_stage_moves("Saving...", [&] {
            QWidget* root = find_root();
            ASSERT_EQ(root->childAt(root->mapFromGlobal(spot)), nullptr)
                << "the spot is on the empty window";
            mouse_click_at(spot);
        });
    });
    driver->on_completion([&](QWidget* second) {
        ++completions;
        EXPECT_EQ(second->findChild<QLabel*>("info")->text().toStdString(), "Job completed.");
        QWidget* quit = button(second, "Quit");
        mouse_click_at(quit->mapToGlobal(quit->rect().center()));
    });
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(completions, 2) << "the second completion screen was shown and waited";
    EXPECT_EQ(dialogs.of_kind("open").size(), 2u) << "no third job form";
    EXPECT_TRUE(fs::is_regular_file(prints / "second.png"));
    EXPECT_EQ(log_entries().back(), "Trelmo version 4.3.1 Job completed.");
}

INSTANTIATE_TEST_SUITE_P(WindowEvents, ClickWhileSaving, ::testing::Values("Quit", "New job"));

// A window manager is told the smallest size at which the window's content stays whole.
TEST_F(WindowEvents, TheWindowManagerIsToldTheMinimumSize) {
    dialogs.open("");
    QSize told;
    QSize minimum;
    driver->on_form([&](QWidget* form) {
        told = wm_minimum_size(form->window());
        minimum = form->window()->minimumSize();
        click(form, "Quit");
    });
    EXPECT_EQ(run(), 0);
    EXPECT_FALSE(minimum.isEmpty());
    EXPECT_EQ(told, minimum);
}

}  // namespace
}  // namespace trelmo::test
