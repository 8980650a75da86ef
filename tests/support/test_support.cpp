// Helpers shared by the test programs.
#include "support/test_support.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <random>
#include <sstream>
#include <stdexcept>

namespace trelmo::test {

// Gives tests controlled surroundings: scratch folders, scripted answers, repeatable images, and
// limits on file size and processor cores that last as long as an object does. The larger part
// runs the current test again in a child process whose conditions the parent cannot take on
// itself, either an unprivileged user or a read-only mount. The parent prepares all strings and
// pointers before fork, the child changes its own ids or mounts and then executes the same test
// program, and the parent turns the child's exit status and gtest output into its own result. The
// child sees from its user id or an environment variable that it is the rerun, which stops it from
// starting another.
TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "trelmo-test-XXXXXX").string();
    // mkdtemp replaces the X characters in place, so the folder's name is known only after the
    // call and is copied from `pattern` then.
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("cannot create a temporary folder");
    }
    path_ = pattern;
}

TempDir::~TempDir() {
    // The error_code overloads are used throughout because an exception must not leave a
    // destructor.
    std::error_code ec;
    // Give back write rights that a test may have taken, so everything can be removed.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
    for (auto it = std::filesystem::recursive_directory_iterator(path_, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        // A separate error code keeps one entry that cannot be changed from ending the loop, whose
        // condition tests `ec`. Rights are added before the iterator advances, so a folder closed
        // by a test can be entered on the next step.
        std::error_code ignored;
        std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ignored);
    }
    std::filesystem::remove_all(path_, ec);
}

bool ScriptedPrompt::ask_yes_no(const std::string& title, const std::string& message) {
    // The question is recorded before the answer is looked up, so an unexpected one is kept as
    // well. With no answer left the test fails but continues, with "no" as the reply.
    questions.emplace_back(title, message);
    if (answers.empty()) {
        ADD_FAILURE() << "unexpected question: " << title << ": " << message;
        return false;
    }
    const bool a = answers.front();
    answers.pop_front();
    return a;
}

void ScriptedPrompt::show_error(const std::string& title, const std::string& message) {
    // An error is only recorded here and does not fail the test; a test that cares must look at
    // `errors`.
    errors.emplace_back(title, message);
}

Image random_image(std::size_t width, std::size_t height, PixelFormat format, std::uint32_t seed) {
    Image image(width, height, format);
    // The output of mt19937 is fixed by the standard, so one seed gives the same bytes on every
    // run and platform. Each byte uses the low 8 bits of one draw.
    std::mt19937 rng(seed);
    std::uint8_t* p = image.data();
    for (std::size_t i = 0; i < image.byte_size(); ++i) {
        p[i] = static_cast<std::uint8_t>(rng());
    }
    return image;
}

std::string read_file(const std::string& path) {
    // A file that cannot be opened gives an empty string, the same as an empty file.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void write_file(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

std::vector<PixelFormat> all_formats() {
    std::vector<PixelFormat> v;
    for (int bits : {8, 16}) {
        for (ColorType c : {ColorType::L, ColorType::LA, ColorType::RGB, ColorType::RGBA}) {
            v.push_back(PixelFormat{c, bits});
        }
    }
    return v;
}

std::vector<PixelFormat> formats_with_cmyk() {
    // The CMYK formats go at the end, so the first eight entries keep the order of all_formats.
    std::vector<PixelFormat> v = all_formats();
    v.push_back(PixelFormat{ColorType::CMYK, 8});
    v.push_back(PixelFormat{ColorType::CMYK, 16});
    return v;
}

std::vector<std::string> names_in(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder)) {
        names.push_back(e.path().filename().string());
    }
    // Directory iteration has no defined order; sorting lets tests compare the result with a fixed
    // list. Subfolders appear by name but are not entered.
    std::sort(names.begin(), names.end());
    return names;
}

FileSizeLimit::FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &old_);
    // By default SIGXFSZ ends the process when a write passes the limit. Ignored, it lets the
    // write fail with EFBIG, which the code under test can handle. This must be in place before
    // the limit is lowered.
    old_handler_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit r = old_;
    // Only the soft limit changes. Lowering the hard limit could not be undone without privilege,
    // and the destructor has to restore the old value.
    r.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &r);
}

FileSizeLimit::~FileSizeLimit() {
    // The limit goes back first, so the old signal handling never meets the lowered limit.
    setrlimit(RLIMIT_FSIZE, &old_);
    std::signal(SIGXFSZ, old_handler_);
}

OnOneCore::OnOneCore() {
    // Process id 0 means the calling thread. Threads it starts later inherit the single core,
    // while those already running keep their own set.
    if (::sched_getaffinity(0, sizeof before_, &before_) != 0) {
        return;
    }
    cpu_set_t one;
    CPU_ZERO(&one);
    for (int c = 0; c < CPU_SETSIZE; ++c) {
        // The core is taken from the allowed set because core 0 may not be in it: with cores 4 and
        // 5 allowed, 4 is chosen.
        if (CPU_ISSET(c, &before_)) {
            CPU_SET(c, &one);
            break;
        }
    }
    pinned_ = ::sched_setaffinity(0, sizeof one, &one) == 0;
}

OnOneCore::~OnOneCore() {
    // The old set is put back only if pinning succeeded, and again only for the calling thread.
    if (pinned_) {
        (void)::sched_setaffinity(0, sizeof before_, &before_);
    }
}

namespace {

constexpr uid_t kUnprivilegedId = 65534;
// These two exit codes tell the parent that the test never started, as opposed to gtest's own 0
// and 1. They must stay different from both.
constexpr int kCannotSetUp = 125;
constexpr int kCannotExec = 126;
// Set only in the child's environment; its presence tells ReadOnlyFolder that the mount is already
// made.
constexpr const char* kReadOnlyFolderVariable = "TRELMO_TEST_READ_ONLY_FOLDER";
constexpr const char kEarlierText[] = "earlier";

// The ways a test is run again in a child process.
enum class ChildKind { unprivileged, read_only_mount };

// Writes `text` into `path` (a new file) with calls that are safe after fork.
bool write_small_file(const char* path, const char* text, std::size_t size) {
    const int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        return false;
    }
    // The text goes out in one write because the kernel accepts an id map only as a single write.
    // A short write counts as failure.
    const bool ok = ::write(fd, text, size) == static_cast<ssize_t>(size);
    return ::close(fd) == 0 && ok;
}

// Drops user, group and supplementary groups to 65534.
bool drop_ids() {
    // The order matters: once the user id is dropped, the process no longer has the right to
    // change its groups. Setting the real, effective and saved ids together leaves no way back to
    // root.
    return ::setgroups(0, nullptr) == 0 &&
           ::setresgid(kUnprivilegedId, kUnprivilegedId, kUnprivilegedId) == 0 &&
           ::setresuid(kUnprivilegedId, kUnprivilegedId, kUnprivilegedId) == 0 &&
           ::geteuid() == kUnprivilegedId;
}

// A private mount namespace (in a user namespace of its own when not root) where `folder` is
// a tmpfs holding earlier_file, remounted read-only.
bool mount_read_only(const char* folder, const char* earlier_file, const char* uid_map,
                     const char* gid_map) {
    // Root may make a mount namespace directly. Another user gains that right only inside a new
    // user namespace, where "deny" must be written to setgroups before the kernel accepts an
    // unprivileged gid_map.
    if (::geteuid() == 0) {
        if (::unshare(CLONE_NEWNS) != 0) {
            return false;
        }
    } else if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0 ||
               !write_small_file("/proc/self/setgroups", "deny", 4) ||
               !write_small_file("/proc/self/uid_map", uid_map, std::strlen(uid_map)) ||
               !write_small_file("/proc/self/gid_map", gid_map, std::strlen(gid_map))) {
        return false;
    }
    // Making all mounts private first keeps the tmpfs from spreading to the parent's namespace.
    // The earlier file has to be written before the remount, after which even root in the child
    // cannot write there.
    return ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
           ::mount("none", folder, "tmpfs", 0, "size=1m") == 0 &&
           write_small_file(earlier_file, kEarlierText, sizeof kEarlierText - 1) &&
           ::mount("none", folder, nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0;
}

// What the child needs, made before fork: after it only calls that are safe after fork run.
struct ChildPlan {
    ChildKind kind = ChildKind::unprivileged;
    std::string exe;
    std::vector<std::string> words;
    std::vector<std::string> environment;
    std::string folder, earlier_file, uid_map, gid_map;
};

// dup2 clears close-on-exec on the copies, so standard output and error survive execve while the
// pipe's original descriptors close. Failures leave through _exit, which skips exit handlers and
// does not flush stdio buffers copied from the parent.
[[noreturn]] void exec_child(int out_fd, const ChildPlan& plan, char* const* argv,
                             char* const* envp) {
    ::dup2(out_fd, STDOUT_FILENO);
    ::dup2(out_fd, STDERR_FILENO);
    const bool ready = plan.kind == ChildKind::unprivileged
                           ? drop_ids()
                           : mount_read_only(plan.folder.c_str(), plan.earlier_file.c_str(),
                                             plan.uid_map.c_str(), plan.gid_map.c_str());
    if (!ready) {
        ::_exit(kCannotSetUp);
    }
    ::execve(plan.exe.c_str(), argv, envp);
    ::_exit(kCannotExec);
}

std::string read_all(int fd) {
    std::string text;
    char buf[4096];
    for (;;) {
        // End of file comes only when every write end is closed, so the parent must close its own
        // copy before calling this. An interrupted read is retried; any other error returns what
        // has arrived so far.
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n > 0) {
            text.append(buf, static_cast<std::size_t>(n));
        } else if (n == 0 || errno != EINTR) {
            return text;
        }
    }
}

// The reason after gtest's "Skipped" line of the child, without the file and line.
std::string skip_reason(const std::string& output) {
    const std::size_t at = output.find("Skipped\n");
    if (at == std::string::npos) {
        return "skipped";
    }
    // Eight is the length of "Skipped\n". Only the next line is kept, so "Skipped\nno qpdf\n"
    // gives "no qpdf".
    const std::size_t start = at + 8;
    return output.substr(start, output.find('\n', start) - start);
}

// Runs the current test again in a child process prepared as `plan` says, and reports its
// outcome as this test's. `how` names the child's conditions in messages.
RerunOutcome rerun_current_test(ChildPlan plan, const std::string& how) {
    RerunOutcome run;
    std::error_code ec;
    // The link gives the program's full path, whatever way it was started.
    plan.exe = std::filesystem::read_symlink("/proc/self/exe", ec).string();
    if (ec) {
        run.skipped = "cannot find its own program to run " + how;
        return run;
    }
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // The filter selects exactly the running test. Colour is switched off because escape sequences
    // could split the result markers searched for below.
    plan.words = {plan.exe, "--gtest_color=no",
                  "--gtest_filter=" + std::string(info->test_suite_name()) + "." + info->name()};
    // These pointers refer to the strings inside `plan.words`, so that vector must not change from
    // here until the child has started. The same holds for `envp` and `plan.environment`, which is
    // why the environment is completed first.
    std::vector<char*> argv;
    for (std::string& w : plan.words) {
        argv.push_back(w.data());
    }
    argv.push_back(nullptr);
    // The parent's variables follow those the caller has already put in the plan.
    for (char** e = environ; *e != nullptr; ++e) {
        plan.environment.emplace_back(*e);
    }
    std::vector<char*> envp;
    for (std::string& e : plan.environment) {
        envp.push_back(e.data());
    }
    envp.push_back(nullptr);

    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        throw std::runtime_error("cannot make a pipe");
    }
    const pid_t pid = ::fork();
    if (pid == 0) {
        exec_child(fds[1], plan, argv.data(), envp.data());
    }
    ::close(fds[1]);
    if (pid < 0) {
        ::close(fds[0]);
        throw std::runtime_error("cannot fork");
    }
    // The output is drained before waiting. In the other order, a child that filled the pipe would
    // block while the parent waited for it to end.
    const std::string output = read_all(fds[0]);
    ::close(fds[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A child killed by a signal gives -1, which is reported as a failure below.
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    // Conditions that this machine does not allow make the test skipped, not failed.
    if (code == kCannotSetUp) {
        run.skipped = "cannot run " + how + " on this machine";
        return run;
    }
    if (code == kCannotExec) {
        run.skipped = "cannot start " + plan.exe + " " + how;
        return run;
    }
    run.done = true;
    // Exit status 0 is not enough: gtest also returns it for a skipped test and for a filter that
    // matches nothing. The output therefore has to show one skipped or one passed test, and
    // anything else is a failure.
    if (code != 0) {
        ADD_FAILURE() << "the test failed " << how << " (exit status " << code << "):\n" << output;
    } else if (output.find("[  SKIPPED ] 1 test") != std::string::npos) {
        run.skipped = how + ": " + skip_reason(output);
    } else if (output.find("[  PASSED  ] 1 test") == std::string::npos) {
        ADD_FAILURE() << "the test did not run " << how << ":\n" << output;
    } else {
        std::cout << "ran " << how << "\n";
    }
    return run;
}

}  // namespace

RerunOutcome rerun_as_unprivileged_user() {
    // Without root there is nothing to drop, so the caller goes on in this process. The child also
    // arrives here with its new id and takes this path, which ends the recursion.
    if (::geteuid() != 0) {
        return {};
    }
    ChildPlan plan;
    plan.kind = ChildKind::unprivileged;
    return rerun_current_test(std::move(plan), "as user 65534 (file permissions do not stop root)");
}

ReadOnlyFolder::ReadOnlyFolder() {
    // In the child the folder is already mounted, so its path is taken and the test body can use
    // it.
    if (const char* folder = std::getenv(kReadOnlyFolderVariable)) {
        path_ = folder;
        return;
    }
    ChildPlan plan;
    plan.kind = ChildKind::read_only_mount;
    plan.folder = place_.path().string();
    plan.earlier_file = (place_.path() / kEarlierFileName).string();
    // A map line holds the id inside, the id outside and the length of the range: for user 1000 it
    // is "0 1000 1". It is built here because making strings is not safe after fork.
    plan.uid_map = "0 " + std::to_string(::geteuid()) + " 1";
    plan.gid_map = "0 " + std::to_string(::getegid()) + " 1";
    plan.environment.push_back(std::string(kReadOnlyFolderVariable) + "=" + plan.folder);
    // This returns only after the child has ended, so the temporary folder outlives the child's
    // mount on it. The tmpfs and the earlier file exist only in the child's namespace.
    run_ = rerun_current_test(std::move(plan), "in a private mount namespace on a read-only tmpfs");
}

}  // namespace trelmo::test
