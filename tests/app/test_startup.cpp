// Start-up of the whole program: the platform check, the per-user folder, the log, the
// remembered folders and the main window, ending with the job form's Quit.
#include <sys/wait.h>
#include <unistd.h>
#include <QFontMetrics>
#include <QLabel>
#include <QWidget>

#include <algorithm>
#include <functional>

#include "app/job_runner.h"
#include "app/print_temporary.h"
#include "app/trelmo_run_fixture.h"
#include "settings/paths.h"

namespace trelmo::test {
namespace {

// Runs the whole program from start to end and then looks at what it left: log entries, files,
// error boxes and the window's geometry. Each test sets the fixture's state first (platform,
// screen, files in the per-user folder), then scripts the dialog answers and the action on the job
// form, and only then calls run(), which comes back when the program has ended. The runs checked
// here return 0 even when they end by an error, so a failure has to be read from the boxes and the
// log. The two entries below are what a run leaves when it is quit at its first form.
const std::vector<std::string> kLaunchAndFirstPass = {
    "Trelmo version 4.3.1 Launched", "Trelmo version 4.3.1 Trelmo execution starts..."};

class StartupTest : public TrelmoRunTest {
  protected:
    // Scripts one run: the open dialog gets empty text, as if cancelled, and Quit is clicked once
    // the form is there. It is called again before each further run.
    void quit_in_form() {
        dialogs.open("");
        driver->on_form([](QWidget* form) { click(form, "Quit"); });
    }
};

TEST_F(StartupTest, QuittingAtOnceLeavesALogOfExactlyTwoEntries) {
    quit_in_form();
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(log_entries(), kLaunchAndFirstPass);
    EXPECT_TRUE(std::filesystem::is_directory(user_data));  // created with its parents
    // There was no paths file, so both folders take the default "." and are written out by the
    // start itself.
    EXPECT_EQ(file_lines(paths_file().string()),
              (std::vector<std::string>{"jobpath?.", "outpath?."}));
    // With the log going to its file, both standard streams stay silent.
    EXPECT_EQ(err.str(), "");
    EXPECT_EQ(out.str(), "");
}

// The process id of a process that has ended.
long ended_process_id() {
    const pid_t child = fork();
    if (child == 0) {
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return static_cast<long>(child);
}

std::string this_host() {
    char name[256] = {};
    gethostname(name, sizeof name - 1);
    return name;
}

// Prints kept aside by a run of this machine that was killed, in the per-user folder and the
// remembered output folder, are gone after the next start, which logs nothing about them,
// with their locks and half-written files. What may still be someone's stays: a running
// program's, one whose name carries a process id that runs (though unlocked), another
// machine's (its lock cannot be seen over a network folder), and a name without host and
// process id.
TEST_F(StartupTest, AStartRemovesOnlyThePrintsThatThisMachinesEndedRunsLeft) {
    const std::filesystem::path prints = tmp.path() / "prints";
    std::filesystem::create_directories(prints);
    std::filesystem::create_directories(user_data);
    write_file(paths_file().string(), "jobpath?.\noutpath?" + prints.string() + "\n");
    const std::string ended = this_host() + "-" + std::to_string(ended_process_id()) + "-k1lled";
    const std::vector<std::string> kept_names = {
        ".Trelmo-print-" + this_host() + "-" + std::to_string(getppid()) + "-runs00.tif",
        ".Trelmo-print-" + this_host() + "-" + std::to_string(getppid()) + "-runs00.lock",
        ".Trelmo-print-elsewhere-" + std::to_string(ended_process_id()) + "-other0.tif",
        ".Trelmo-print-elsewhere-" + std::to_string(ended_process_id()) + "-other0.lock",
        ".Trelmo-print-oldrun.tif",
        ".Trelmo-print-oldrun.lock",
        "print.tif"};
    for (const std::filesystem::path& folder : {prints, user_data}) {
        write_file((folder / (".Trelmo-print-" + ended + ".tif")).string(), "left by a killed run");
        write_file((folder / (".Trelmo-print-" + ended + ".lock")).string(), "");
        write_file((folder / ("..Trelmo-print-" + ended + ".tif.Ab12Cd.tmp")).string(), "half");
        for (const std::string& name : kept_names) {
            write_file((folder / name).string(), "someone's");
        }
    }
    const PrintTemporary running(prints);
    write_file(running.path(), "computing");
    quit_in_form();
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(log_entries(), kLaunchAndFirstPass);
    std::vector<std::string> want_data = kept_names;
    want_data.push_back("Trelmo.log");
    want_data.push_back("Trelmo_paths.txt");
    std::sort(want_data.begin(), want_data.end());
    EXPECT_EQ(names_in(user_data), want_data);
    std::vector<std::string> want_prints = kept_names;
    want_prints.push_back(std::filesystem::path(running.path()).filename().string());
    want_prints.push_back(
        std::filesystem::path(running.path()).replace_extension(".lock").filename().string());
    std::sort(want_prints.begin(), want_prints.end());
    EXPECT_EQ(names_in(prints), want_prints);
    EXPECT_EQ(read_file(running.path()), "computing");
}

// With the output folder never chosen ("." in the remembered folders), the print waits in the
// per-user folder, where the next start looks whichever folder it is started from; what a
// killed run left there goes.
TEST_F(StartupTest, WithoutAnOutputFolderTheKeptPrintsAreLookedForInTheDataFolder) {
    std::filesystem::create_directories(user_data);
    const std::vector<std::filesystem::path> folders =
        print_folders(openpaths(default_paths(), paths_file()), user_data);
    EXPECT_EQ(folders, std::vector<std::filesystem::path>{user_data});
    const std::string ended = this_host() + "-" + std::to_string(ended_process_id()) + "-k1lled";
    write_file((user_data / (".Trelmo-print-" + ended + ".tif")).string(), "left by a killed run");
    write_file((user_data / (".Trelmo-print-" + ended + ".lock")).string(), "");
    quit_in_form();
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(names_in(user_data), (std::vector<std::string>{"Trelmo.log", "Trelmo_paths.txt"}));
}

TEST_F(StartupTest, EveryStartBeginsANewLog) {
    quit_in_form();
    run();
    quit_in_form();
    EXPECT_EQ(run(), 0);
    // Two entries after two runs: had the second start appended to the log, there would be four.
    EXPECT_EQ(log_entries(), kLaunchAndFirstPass);
}

TEST_F(StartupTest, DevelopmentTreeRunLogsToStandardErrorAndLeavesTheLogFileAlone) {
    running_from_script = true;
    std::filesystem::create_directories(user_data);
    // Gives the log file a known content, so that both truncating it and appending to it would
    // show.
    write_file(log_file().string(), "an earlier log\n");
    quit_in_form();
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(read_file(log_file().string()), "an earlier log\n");
    std::istringstream lines(err.str());
    std::string line;
    std::vector<std::string> messages;
    while (std::getline(lines, line)) {
        const auto dash = line.find(" - ");
        ASSERT_EQ(dash, 18u) << line;  // "dd-Mon-yy HH:MM:SS" is 18 characters
        // The message starts at 18 + 3 = 21, after the stamp and the three characters of the
        // separator.
        messages.push_back(line.substr(dash + 3));
    }
    EXPECT_EQ(messages, kLaunchAndFirstPass);
}

TEST_F(StartupTest, UnknownPlatformShowsItsErrorBeforeAnyFolderOrLogExists) {
    // The log has a different destination in each mode, so both are tried: neither may be written
    // to before the platform is known.
    for (bool from_script : {false, true}) {
        SCOPED_TRACE(from_script);
        running_from_script = from_script;
        // The fixture lives through both rounds, so the calls of the first must not be counted in
        // the second.
        dialogs.calls.clear();
        platform = "FreeBSD-14.0-RELEASE-amd64";
        EXPECT_EQ(run(), 0);
        ASSERT_EQ(dialogs.calls.size(), 1u);
        EXPECT_EQ(dialogs.calls[0].kind, "error");
        EXPECT_EQ(dialogs.calls[0].title, "Error");
        EXPECT_EQ(dialogs.calls[0].message, "Could not identify operating system.");
        // The parent is tested, not user_data itself, so a half-made folder path would be found
        // too.
        EXPECT_FALSE(std::filesystem::exists(user_data.parent_path()));
        EXPECT_EQ(err.str(), "");
    }
}

TEST_F(StartupTest, RememberedFoldersAreReadAndWrittenBackAtOnce) {
    std::filesystem::create_directories(user_data);
    const std::string jobs = (tmp.path() / "jobs2").string();
    // The file names jobpath twice, holds a key the program does not use and lacks outpath. The
    // later jobpath is kept, the other key is dropped and outpath becomes ".".
    write_file(paths_file().string(),
               "jobpath ? " + tmp.file("jobs") + " \nother?x\njobpath?" + jobs + "\n");
    // The check runs while the dialog is being answered. After run() the file would look the same
    // even if it had been written only at the end.
    dialogs.open("", [this, jobs] {
        // Written back in the two-line form before the first job form.
        EXPECT_EQ(file_lines(paths_file().string()),
                  (std::vector<std::string>{"jobpath?" + jobs, "outpath?."}));
    });
    driver->on_form([](QWidget* form) { click(form, "Quit"); });
    EXPECT_EQ(run(), 0);
    ASSERT_EQ(dialogs.calls.size(), 1u);
    EXPECT_EQ(dialogs.calls[0].initialdir, jobs);
}

TEST_F(StartupTest, MainWindowFollowsThePlatformProfile) {
    struct Case {
        std::string platform;
        int width;
        int label_width;
    };
    const std::vector<Case> cases = {{"Linux-6.1.0-x86_64", 350, 32},
                                     {"Windows-10-10.0.19045", 300, 32},
                                     {"macOS-14.2-arm64", 350, 28}};
    // Odd on both sides, so both halves have a fraction: 1001 / 2 - 285 = 215.5, which gives y =
    // 215. The width gives 400.5 - 150 = 250.5 or 400.5 - 175 = 225.5, so x is 250 or 225.
    screen = QSize(801, 1001);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.platform);
        platform = c.platform;
        dialogs.open("");
        driver->on_form([c](QWidget* form) {
            // The form is a child widget; window() climbs to the top-level window that has the
            // title, size and icon.
            QWidget* root = form->window();
            EXPECT_EQ(root->windowTitle().toStdString(), "Trelmo 4.3.1");
            EXPECT_EQ(root->size(), QSize(c.width, 570));
            EXPECT_EQ(root->pos(), QPoint(static_cast<int>(400.5 - c.width / 2.0), 215));
            EXPECT_FALSE(root->windowIcon().isNull());
            for (QLabel* label : form->findChildren<QLabel*>()) {
                if (label->text() == "Picture width (mm)") {
                    // The profile's label width counts characters, not pixels: it is multiplied by
                    // the width of a "0" in the label's own font, so the pixel width changes with
                    // the font.
                    EXPECT_EQ(label->width(),
                              QFontMetrics(label->font()).horizontalAdvance('0') * c.label_width);
                }
            }
            click(form, "Quit");
        });
        EXPECT_EQ(run(), 0);
    }
}

TEST_F(StartupTest, ClosingTheMainWindowDuringTheFormEndsThroughTheHandlerWithoutABox) {
    dialogs.open("");
    // Closes the window under the running form in place of clicking Quit, so the run leaves by the
    // exception path.
    driver->on_form([](QWidget* form) { form->window()->close(); });
    EXPECT_EQ(run(), 0);
    const std::vector<std::string> entries = log_entries();
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[1], "Trelmo version 4.3.1 Trelmo execution starts...");
    // "Exception occurred" has 18 characters and the line end makes 19. The description after it
    // is not compared.
    EXPECT_EQ(entries[2].substr(0, 19), "Exception occurred\n");
    EXPECT_TRUE(dialogs.of_kind("error").empty());
    EXPECT_EQ(dialogs.of_kind("open").size(), 1u);
}

// Only a missing remembered-folders file means the defaults. One that is there but cannot be
// read ends the program before any job, with the reason in a box, and is left as it was.
TEST_F(StartupTest, ARememberedFoldersFileThatCannotBeReadEndsTheStartAndIsLeftAlone) {
    // The superuser can read a file whatever its permission bits say, so the second case needs an
    // ordinary user.
    TRELMO_RUN_UNPRIVILEGED();
    struct Case {
        std::string reason;
        std::function<void()> make;
    };
    std::vector<Case> cases = {
        // /proc/self/mem is a regular file whose first page no one can read: an I/O error.
        {"Input/output error",
         [this] { std::filesystem::create_symlink("/proc/self/mem", paths_file()); }},
        {"Permission denied",
         [this] {
             write_file(paths_file().string(), "jobpath?/j\noutpath?/o\n");
             std::filesystem::permissions(paths_file(), std::filesystem::perms::none);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        dialogs.calls.clear();
        std::filesystem::create_directories(user_data);
        // The first round leaves a symbolic link here. It has to go before the next file is made,
        // or the write would follow the link; remove takes away the link and not its target.
        std::filesystem::remove(paths_file());
        c.make();
        // symlink_status looks at the link itself, where status would follow it and report a
        // regular file. This is what shows later that the link was not replaced.
        const auto before = std::filesystem::symlink_status(paths_file()).type();
        EXPECT_EQ(run(), 0);
        ASSERT_EQ(dialogs.calls.size(), 1u);
        EXPECT_EQ(dialogs.calls[0].kind, "error");
        EXPECT_EQ(dialogs.calls[0].title, "Error");
        EXPECT_EQ(dialogs.calls[0].message,
                  "Cannot read \"" + paths_file().string() + "\": " + c.reason + ".");
        EXPECT_EQ(std::filesystem::symlink_status(paths_file()).type(), before);
        if (before == std::filesystem::file_type::symlink) {
            EXPECT_EQ(std::filesystem::read_symlink(paths_file()), "/proc/self/mem");
        }
        const std::vector<std::string> entries = log_entries();
        // The "execution starts" entry is missing, which shows that the run ended before its first
        // pass.
        ASSERT_EQ(entries.size(), 2u);
        EXPECT_EQ(entries[0], "Trelmo version 4.3.1 Launched");
        EXPECT_EQ(entries[1].substr(0, 19), "Exception occurred\n");
    }
}

TEST_F(StartupTest, APerUserFolderThatCannotBeCreatedIsReportedAndEndsTheProgram) {
    std::filesystem::create_directories(user_data.parent_path());
    // A regular file takes the folder's name while its parents exist, so creating the folder has
    // to fail at the last step.
    write_file(user_data.string(), "a file where the folder should be");
    EXPECT_EQ(run(), 0);
    const auto errors = dialogs.of_kind("error");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].title, "Error");
    // rfind from position 0 can match only at the start, so this tests the beginning of the
    // message and leaves the system's own reason after the colon open.
    EXPECT_EQ(
        errors[0].message.rfind("Cannot create the folder \"" + user_data.string() + "\": ", 0), 0u)
        << errors[0].message;
    EXPECT_TRUE(dialogs.of_kind("open").empty());
}

}  // namespace
}  // namespace trelmo::test
