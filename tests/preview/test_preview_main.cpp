// trelmo-preview run as a process without any display: --help and --version answer before
// the window toolkit starts (the manual page and the shell completion are made from them on
// build machines that have no display).
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <string>

#include "base/version.h"
#include "preview/preview_args.h"
#include "support/batch_process.h"
#include "support/test_support.h"

namespace trelmo {
namespace {

struct Answer {
    int status = -1;
    std::string out;
    std::string err;
};

// Runs trelmo-preview with one argument, with no display and no platform chosen; its standard
// output goes to `to` when given (/dev/full: a disk that is full).
Answer run_without_display(const test::TempDir& dir, const std::string& arg,
                           const std::string& to = "") {
    const std::string out = to.empty() ? dir.file("stdout.txt") : to;
    const std::string err = dir.file("stderr.txt");
    const std::string cmd = "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM " +
                            test::shell_quoted(TRELMO_PREVIEW_EXE) + " " + test::shell_quoted(arg) +
                            " >" + test::shell_quoted(out) + " 2>" + test::shell_quoted(err) +
                            " </dev/null";
    const int raw = std::system(cmd.c_str());
    Answer a;
    a.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    a.out = to.empty() ? test::read_file(out) : "";
    a.err = test::read_file(err);
    return a;
}

TEST(PreviewMain, HelpAndVersionNeedNoDisplay) {
    const test::TempDir dir;
    const std::string version = std::string("trelmo-preview ") + kVersion + "\n";
    const struct {
        const char* arg;
        std::string expected;
    } cases[] = {
        {"--help", kPreviewHelp},
        {"-h", kPreviewHelp},
        {"--version", version},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arg);
        const Answer a = run_without_display(dir, c.arg);
        EXPECT_EQ(a.status, 0) << a.err;
        EXPECT_EQ(a.out, c.expected);
        EXPECT_EQ(a.err, "");
    }
}

TEST(PreviewMain, HelpThatCannotBeWrittenIsAFailure) {
    const test::TempDir dir;
    for (const char* arg : {"--help", "--version"}) {
        const Answer a = run_without_display(dir, arg, "/dev/full");
        EXPECT_EQ(a.status, 1) << arg;
        EXPECT_EQ(a.err.rfind("trelmo-preview: cannot write to standard output", 0), 0u) << a.err;
    }
}

}  // namespace
}  // namespace trelmo
