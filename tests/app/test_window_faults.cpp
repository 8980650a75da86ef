// The window program against the faults of real work, where it behaves otherwise than
// trelmo-batch: a print that cannot be saved stays in memory and the save dialog comes again;
// a folder without sequence images and a sequence too long for the density show their box and
// end the program; a remembered-folders file of garbage does not stop the start; a job file
// of garbage gives a short "Job error" or the defaults.
#include <sys/resource.h>
#include <unistd.h>

#include <QListWidget>
#include <QWidget>
#include <csignal>
#include <functional>
#include <random>

#include "app/trelmo_run_fixture.h"
#include "imaging/codecs/codec.h"

namespace trelmo::test {
namespace {

namespace fs = std::filesystem;

bool starts_with(const std::string& text, const std::string& prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

std::string garbage(std::size_t size, std::uint32_t seed) {
    std::mt19937 rng(seed);
    std::string bytes(size, '\0');
    for (char& c : bytes) {
        c = static_cast<char>(rng());
    }
    return bytes;
}

using test::FileSizeLimit;

class WindowFaultsTest : public TrelmoRunTest {
  protected:
    void SetUp() override {
        TrelmoRunTest::SetUp();
        jobfile = write_job(tmp, "job.txt", valid_job_lines());
        seq = make_sequence("seq");
    }
    static std::vector<std::string> names_in(const fs::path& folder) {
        return test::names_in(folder);
    }
    void expect_ended_through_the_handler() {
        const std::vector<std::string> entries = log_entries();
        ASSERT_FALSE(entries.empty());
        EXPECT_TRUE(starts_with(entries.back(), "Exception occurred\n")) << entries.back();
    }

    std::string jobfile;
    fs::path seq;
};

// Every failed save keeps the print and the earlier file as it was; the save dialog comes
// again, and a later save writes the print. (A PNG is encoded again from the kept print, so
// a full disk stops it.)
TEST_F(WindowFaultsTest, AFailedSaveKeepsTheEarlierPrintAndTheSaveDialogComesAgain) {
    const fs::path prints = tmp.path() / "prints";
    fs::create_directories(prints);
    const std::string earlier = (prints / "print.png").string();
    write_image(earlier, random_image(30, 20, PixelFormat{ColorType::RGB, 8}, 9), {});
    const std::string earlier_bytes = read_file(earlier);
    const std::string not_a_folder = (prints / "notes.txt").string();
    write_file(not_a_folder, "notes");
    std::unique_ptr<FileSizeLimit> full_disk;

    submit_job(jobfile);
    dialogs.folder(seq.string());
    dialogs.save(not_a_folder + "/print.tif");
    dialogs.save(earlier, [&] { full_disk = std::make_unique<FileSizeLimit>(4096); });
    dialogs.save(earlier, [&] {
        full_disk.reset();  // room again
        EXPECT_EQ(read_file(earlier), earlier_bytes);
        EXPECT_EQ(names_in(prints), (std::vector<std::string>{"notes.txt", "print.png"}));
    });
    on_completion_press("Quit");
    EXPECT_EQ(run(), 0);
    full_disk.reset();

    const auto errors = dialogs.of_kind("error");
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[0].title, "Error");
    EXPECT_EQ(errors[0].message,
              "Cannot write \"" + not_a_folder + "/print.tif\": Not a directory.");
    EXPECT_EQ(errors[1].title, "Error");
    EXPECT_EQ(errors[1].message, "Cannot write \"" + earlier + "\": File too large.");
    EXPECT_EQ(dialogs.of_kind("save").size(), 3u);
    // The third save wrote the print over the earlier file, and nothing else is left.
    EXPECT_NE(read_file(earlier), earlier_bytes);
    EXPECT_GT(read_image(earlier).image.width(), 30u);
    EXPECT_EQ(names_in(prints), (std::vector<std::string>{"notes.txt", "print.png"}));
    EXPECT_EQ(read_file(not_a_folder), "notes");
    EXPECT_EQ(file_lines(paths_file().string())[1], "outpath?" + prints.string());
    EXPECT_EQ(entries_of_last_pass().back(), "Trelmo version 4.3.1 Job completed.");
}

// The disk of the kept print fills while the print is computed (a file size limit: every
// write past it fails), and so does the per-user folder's: the run is made again into the
// next place and then the memory, says so on the warnings line, and the print is saved as the
// user chooses; no error box, no hidden file left. Without the memory for it either, an
// "Error" box says that the temporary copy did not fit and where, and the job form comes
// again with the job's values instead of the program ending.
TEST_F(WindowFaultsTest, AKeptPrintWhoseDiskFillsFallsBackOrReturnsToTheJobForm) {
    const fs::path prints = tmp.path() / "prints";
    fs::create_directories(prints);
    fs::create_directories(user_data);
    write_file(paths_file().string(),
               "jobpath?" + tmp.path().string() + "\noutpath?" + prints.string() + "\n");
    std::unique_ptr<FileSizeLimit> full_disk;
    const auto fill_the_disks = [&] { full_disk = std::make_unique<FileSizeLimit>(8 * 1024); };
    std::vector<std::string> warnings_at_save;

    submit_job(jobfile);
    dialogs.folder(seq.string(), fill_the_disks);
    dialogs.save((prints / "print.tif").string(), [&] {
        full_disk.reset();
        auto* list = find_root()->findChild<QListWidget*>("warnings");
        for (int i = 0; list != nullptr && i < list->count(); ++i) {
            warnings_at_save.push_back(list->item(i)->data(Qt::UserRole).toString().toStdString());
        }
    });
    on_completion_press("Quit");
    EXPECT_EQ(run(), 0);
    full_disk.reset();
    EXPECT_TRUE(dialogs.of_kind("error").empty());
    EXPECT_EQ(warnings_at_save, std::vector<std::string>{
                                    "warning: The print's temporary copy did not fit in \"" +
                                    user_data.string() + "\"; the print is made again in memory."});
    EXPECT_EQ(names_in(prints), std::vector<std::string>{"print.tif"});
    EXPECT_GT(read_image((prints / "print.tif").string()).image.width(), 200u);
    EXPECT_EQ(entries_of_last_pass().back(), "Trelmo version 4.3.1 Job completed.");

    // Nothing holds it: the box, then the form with the job's values, whose Quit ends.
    dialogs.calls.clear();
    free_memory = 1000;
    submit_job(jobfile);
    dialogs.folder(seq.string(), fill_the_disks).question(true);  // the memory warning
    driver->on_form([&](QWidget* form) {
        full_disk.reset();
        EXPECT_EQ(entry_text(form, "hppi"), "300.0");
        EXPECT_EQ(entry_text(form, "fw"), "20.0");
        click(form, "Quit");
    });
    EXPECT_EQ(run(), 0);
    full_disk.reset();
    const auto errors = dialogs.of_kind("error");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].title, "Error");
    EXPECT_EQ(errors[0].message.rfind("There is no room for the print's temporary copy in \"" +
                                          user_data.string() + "\" (",
                                      0),
              0u)
        << errors[0].message;
    EXPECT_EQ(dialogs.of_kind("open").size(), 1u) << "the form came again without the open dialog";
    EXPECT_TRUE(dialogs.of_kind("save").empty());
    EXPECT_EQ(names_in(prints), std::vector<std::string>{"print.tif"});
    EXPECT_EQ(names_in(user_data), (std::vector<std::string>{"Trelmo.log", "Trelmo_paths.txt"}));
    const std::vector<std::string> entries = log_entries();
    EXPECT_FALSE(starts_with(entries.back(), "Exception occurred")) << entries.back();
}

TEST_F(WindowFaultsTest, AFolderNamedLikeTheFirstImageIsNoSequence) {
    const fs::path folder = tmp.path() / "folder-only";
    fs::create_directories(folder / "1.png");
    submit_job(jobfile);
    dialogs.folder(folder.string());
    EXPECT_EQ(run(), 0);
    const auto errors = dialogs.of_kind("error");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].title, "Error");
    EXPECT_EQ(errors[0].message, "No sequence images in folder! Check images format.");
    EXPECT_NE(errors[0].parent, nullptr);
    EXPECT_TRUE(dialogs.of_kind("save").empty());
    expect_ended_through_the_handler();
}

// An image that cannot be read: the box names the file and the system's reason. A read that
// fails with an I/O error (as on a flaky network folder) is made with /proc/self/mem, whose
// first page no one can read; a file without read permission stops users other than root, so
// as root the test runs as an unprivileged user.
TEST_F(WindowFaultsTest, AnImageThatCannotBeReadShowsTheFileAndTheReason) {
    TRELMO_RUN_UNPRIVILEGED();
    const std::string second = (seq / "2.png").string();
    struct Case {
        std::string reason;
        std::function<void()> make;
    };
    std::vector<Case> cases = {
        {"Input/output error",
         [&] {
             fs::remove(second);
             fs::create_symlink("/proc/self/mem", second);
         }},
        {"Permission denied", [&] {
             fs::remove(second);
             write_image(second, random_image(40, 30, {ColorType::RGB, 8}, 2), {});
             fs::permissions(second, fs::perms::none);
         }}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        dialogs.calls.clear();
        c.make();
        submit_job(jobfile);
        dialogs.folder(seq.string());
        EXPECT_EQ(run(), 0);
        fs::remove(second);
        const auto errors = dialogs.of_kind("error");
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0].title, "Error");
        EXPECT_EQ(errors[0].message, "Cannot read image \"" + second + "\": " + c.reason + ".");
        EXPECT_TRUE(dialogs.of_kind("save").empty());
        expect_ended_through_the_handler();
    }
}

// A folder name with a line end and escape sequences: the box and the log show them as "?".
TEST_F(WindowFaultsTest, ControlBytesInAFolderNameAreShownAsQuestionMarks) {
    const fs::path odd = make_sequence("two\nlines \x1b[2J\x1b]0;title\x07");
    write_file((odd / "2.png").string(), "rendered frame 2 went missing\n");
    submit_job(jobfile);
    dialogs.folder(odd.string());
    EXPECT_EQ(run(), 0);
    const std::string message = "Cannot read image \"" + tmp.path().string() +
                                "/two?lines ?[2J?]0;title?/2.png\": not a JPEG, PNG or TIFF file.";
    const auto errors = dialogs.of_kind("error");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].message, message);
    expect_ended_through_the_handler();
    const std::string last = log_entries().back();
    EXPECT_NE(last.find(message), std::string::npos) << last;
    EXPECT_EQ(last.find('\x1b'), std::string::npos) << last;
}

TEST_F(WindowFaultsTest, TwoHundredImagesAtTooLowADensityShowSequenceTooLong) {
    // 300 / 60 / 200 = 0.025: no strip can be a pixel wide.
    const fs::path many = make_sequence("many", 200);
    submit_job(jobfile);
    dialogs.folder(many.string());
    EXPECT_EQ(run(), 0);
    const auto errors = dialogs.of_kind("error");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].title, "Error");
    EXPECT_EQ(errors[0].message, "Sequence too long for the specified printing pixel density.");
    EXPECT_TRUE(dialogs.of_kind("save").empty());
    expect_ended_through_the_handler();
}

TEST_F(WindowFaultsTest, ARememberedFoldersFileOfGarbageIsRewrittenInTheTwoLineForm) {
    const std::string jobs = (tmp.path() / "jobs").string();
    struct Case {
        std::string name;
        std::string bytes;
        std::string jobpath;  // as the open dialog starts in it
    };
    const std::vector<Case> cases = {
        {"binary garbage", garbage(65536, 11), ""},
        {"a megabyte without a line end", std::string(1000000, '?'), ""},
        {"garbage around a good line",
         garbage(4096, 12) + "\njobpath?" + jobs + "\n" + garbage(4096, 13), jobs},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dialogs.calls.clear();
        fs::create_directories(user_data);
        write_file(paths_file().string(), c.bytes);
        dialogs.open("");
        driver->on_form([](QWidget* form) { click(form, "Quit"); });
        EXPECT_EQ(run(), 0);
        ASSERT_EQ(dialogs.calls.size(), 1u);
        EXPECT_EQ(dialogs.calls[0].initialdir, c.jobpath.empty() ? "." : c.jobpath);
        EXPECT_EQ(
            read_file(paths_file().string()),
            "jobpath?" + (c.jobpath.empty() ? std::string(".") : c.jobpath) + "\noutpath?.\n");
        EXPECT_EQ(log_entries().size(), 2u);
    }
}

// On a full disk the start-up write of the remembered folders fails: the box says why, the
// program ends before any job, and the file keeps what it held. The log's lines are lost
// without a failure of their own.
TEST_F(WindowFaultsTest, AFullDiskAtStartUpKeepsTheRememberedFoldersAndSaysWhy) {
    fs::create_directories(user_data);
    const std::string jobs = (tmp.path() / "jobs").string();
    write_file(paths_file().string(), "jobpath?" + jobs + "\noutpath?" + jobs + "\n");
    {
        const FileSizeLimit full_disk(1);
        EXPECT_EQ(run(), 0);
    }
    const auto errors = dialogs.of_kind("error");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].title, "Error");
    EXPECT_EQ(errors[0].message, "Cannot write \"" + paths_file().string() + "\": File too large.");
    EXPECT_TRUE(dialogs.of_kind("open").empty());
    EXPECT_EQ(read_file(paths_file().string()), "jobpath?" + jobs + "\noutpath?" + jobs + "\n");
    EXPECT_EQ(names_in(user_data), (std::vector<std::string>{"Trelmo.log", "Trelmo_paths.txt"}));
}

TEST_F(WindowFaultsTest, JobFilesOfGarbageGiveAShortJobErrorOrTheDefaults) {
    // A megabyte value: one short "Job error", then the open dialog again.
    const std::string huge = tmp.file("huge.txt");
    write_file(huge, "hppi:" + std::string(1000000, '7') + "x\n");
    dialogs.open(huge).open("");
    driver->on_form([](QWidget* form) { click(form, "Quit"); });
    EXPECT_EQ(run(), 0);
    const auto errors = dialogs.of_kind("error");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].title, "Job error");
    EXPECT_EQ(errors[0].message, "huge.txt, line 1: the value \"" + std::string(40, '7') +
                                     "...\" of hppi is not a number");

    // Binary garbage names no field: the form opens with the defaults.
    dialogs.calls.clear();
    const std::string binary = tmp.file("binary.txt");
    write_file(binary, garbage(65536, 14));
    dialogs.open(binary);
    driver->on_form([](QWidget* form) {
        for (const char* key : {"hppi", "vppi", "lpic", "fw", "fh"}) {
            EXPECT_EQ(entry_text(form, key), "") << key;
        }
        EXPECT_EQ(entry_text(form, "marginh"), "5");
        EXPECT_EQ(checked_radios(form),
                  (std::vector<std::string>{"External", "jpg", "Left to right"}));
        click(form, "Quit");
    });
    EXPECT_EQ(run(), 0);
    EXPECT_TRUE(dialogs.of_kind("error").empty());
}

}  // namespace
}  // namespace trelmo::test
