// trelmo-workshop's command line, run as a process: one PRINT at most (a file manager's
// "Open with" gives one), --help naming it, and anything else refused with the usage.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <string>

#include "support/batch_process.h"
#include "support/test_support.h"

namespace trelmo {
namespace {

// The workshop program beside trelmo-batch in the build.
std::string workshop_exe() {
    std::string exe = TRELMO_BATCH_EXE;
    return exe.replace(exe.rfind("trelmo-batch"), 12, "trelmo-workshop");
}

struct Exit {
    int status = -1;
    std::string out;
    std::string err;
};

Exit run(const std::string& args) {
    test::TempDir dir;
    const std::string cmd = test::shell_quoted(workshop_exe()) + " " + args + " > " +
                            test::shell_quoted(dir.file("out")) + " 2> " +
                            test::shell_quoted(dir.file("err"));
    Exit r;
    const int raw = std::system(cmd.c_str());
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    r.out = test::read_file(dir.file("out"));
    r.err = test::read_file(dir.file("err"));
    return r;
}

TEST(WorkshopCommandLine, TakesOnePrintAndRefusesMore) {
    const Exit help = run("--help");
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("usage: trelmo-workshop [PRINT]"), std::string::npos) << help.out;
    struct Case {
        std::string args;
        std::string refused;
    };
    const Case cases[] = {{"a.tif b.tif", "unknown argument b.tif"},
                          {"--print a.tif", "unknown argument --print"}};
    for (const Case& c : cases) {
        const Exit r = run(c.args);
        EXPECT_EQ(r.status, 2) << c.args;
        EXPECT_NE(r.err.find(c.refused), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("usage: trelmo-workshop [PRINT]"), std::string::npos) << r.err;
    }
}

}  // namespace
}  // namespace trelmo
