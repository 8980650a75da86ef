// Helpers shared by the test programs: temporary folders, scripted prompts, random images.
#pragma once

#include <sched.h>
#include <sys/resource.h>

#include <csignal>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "imaging/image.h"
#include "seq2print/prompt.h"

namespace trelmo::test {

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::string file(const std::string& name) const { return (path_ / name).string(); }

  private:
    std::filesystem::path path_;
};

// A Prompt that answers from a script and records what it was shown.
class ScriptedPrompt : public Prompt {
  public:
    std::deque<bool> answers;  // answers to ask_yes_no, in order; an unscripted question fails
    std::vector<std::pair<std::string, std::string>> questions;  // (title, message) asked
    std::vector<std::pair<std::string, std::string>> errors;     // (title, message) shown

    bool ask_yes_no(const std::string& title, const std::string& message) override;
    void show_error(const std::string& title, const std::string& message) override;
};

// An image of random samples (deterministic for a seed).
Image random_image(std::size_t width, std::size_t height, PixelFormat format, std::uint32_t seed);

// Reads and writes whole files.
std::string read_file(const std::string& path);
void write_file(const std::string& path, const std::string& bytes);

// Every pixel format the engine supports.
std::vector<PixelFormat> all_formats();

// Every pixel format, CMYK (four ink channels, like RGBA for the filter) included.
std::vector<PixelFormat> formats_with_cmyk();

// The names of the entries of a folder, sorted.
std::vector<std::string> names_in(const std::filesystem::path& folder);

// While it lives, this process and the processes it starts run on one core (the first it
// may use): a process woken by an event then preempts the one that caused it, so a signal
// sent at that event comes right after it.
class OnOneCore {
  public:
    OnOneCore();
    ~OnOneCore();
    OnOneCore(const OnOneCore&) = delete;
    OnOneCore& operator=(const OnOneCore&) = delete;

  private:
    cpu_set_t before_{};
    bool pinned_ = false;
};

// While it lives, writes past `bytes` fail with EFBIG ("File too large") instead of raising
// SIGXFSZ: a full disk, for root too.
class FileSizeLimit {
  public:
    explicit FileSizeLimit(rlim_t bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

  private:
    rlimit old_{};
    void (*old_handler_)(int) = nullptr;
};

// A test run again in a child process under conditions that this process cannot give it.
struct RerunOutcome {
    bool done = false;    // the child ran the test: its result has been reported here
    std::string skipped;  // why the test cannot run at all, when not empty
};

// Nothing to do when the tests do not run as root: file permissions stop this process. As
// root, where they do not, runs the current test again in a forked child that drops its user,
// group and supplementary groups to 65534 (nobody) and executes this test program on this
// test alone, and reports its outcome as this test's: a failure with the child's output, or
// the child's skip.
RerunOutcome rerun_as_unprivileged_user();

// A folder on a file system mounted read-only, holding the file kEarlierFileName with the
// text "earlier". This process cannot have one, so the current test runs again in a child
// process with a private mount namespace (in a user namespace of its own when not root) where
// a tmpfs is mounted on a fresh folder, given the file and remounted read-only; the child
// finds the folder made for it. Use through TRELMO_WITH_READ_ONLY_FOLDER.
class ReadOnlyFolder {
  public:
    static constexpr const char* kEarlierFileName = "earlier.txt";
    ReadOnlyFolder();
    // In the child: the folder. Empty in this process, where run() tells how the child did.
    const std::string& path() const { return path_; }
    const RerunOutcome& run() const { return run_; }

  private:
    TempDir place_;
    std::string path_;
    RerunOutcome run_;
};

// The message of the trelmo::Error that f() throws; a test failure when it throws none.
template <typename F>
std::string error_of(F&& f);

}  // namespace trelmo::test

#include <gtest/gtest.h>

#include "base/error.h"

// Leaves the test with the outcome of its child run, when it ran in a child or cannot run.
#define TRELMO_RETURN_AFTER_CHILD_RUN(run_expression)                          \
    do {                                                                       \
        const ::trelmo::test::RerunOutcome& rerun_outcome_ = (run_expression); \
        if (!rerun_outcome_.skipped.empty()) {                                 \
            GTEST_SKIP() << rerun_outcome_.skipped;                            \
        }                                                                      \
        if (rerun_outcome_.done) {                                             \
            return;                                                            \
        }                                                                      \
    } while (false)

// Starts a test whose checks need file permissions to stop the program: as root it runs in an
// unprivileged child instead (see rerun_as_unprivileged_user).
#define TRELMO_RUN_UNPRIVILEGED() \
    TRELMO_RETURN_AFTER_CHILD_RUN(::trelmo::test::rerun_as_unprivileged_user())

// Declares `name`, a ReadOnlyFolder, and goes on with the test only in the child that has it.
#define TRELMO_WITH_READ_ONLY_FOLDER(name)     \
    const ::trelmo::test::ReadOnlyFolder name; \
    TRELMO_RETURN_AFTER_CHILD_RUN(name.run())

template <typename F>
std::string trelmo::test::error_of(F&& f) {
    try {
        f();
    } catch (const Error& e) {
        return e.what();
    }
    ADD_FAILURE() << "no Error thrown";
    return "";
}
