// trelmo-batch's progress on a terminal: standard error given a pseudo-terminal shows each
// long stage's progress line under its message, clears it when the stage ends, and shows
// nothing of it with --quiet or when standard error is not a terminal.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "imaging/codecs/codec.h"
#include "support/batch_process.h"
#include "support/test_support.h"

namespace trelmo {
namespace {

// The progress line of a stage at its end, and the blanks that clear it.
const std::string kDone = "\r  [##############################] 100%";
const std::string kCleared = std::string(1, '\r').append(kDone.size() - 1, ' ').append(1, '\r');

struct TerminalRun {
    int status = -1;
    std::string screen;  // what the terminal received, its line ends as CR LF
};

// Runs trelmo-batch with its standard error on a new pseudo-terminal (standard input and
// output on /dev/null) and collects what it writes there.
TerminalRun run_on_terminal(const std::vector<std::string>& args) {
    const test::BatchArgv command(args);

    TerminalRun r;
    int master = -1;
    const pid_t pid = ::forkpty(&master, nullptr, nullptr, nullptr);
    if (pid < 0) {
        ADD_FAILURE() << "forkpty failed: " << errno;
        return r;
    }
    if (pid == 0) {
        const int in = ::open("/dev/null", O_RDONLY);
        const int out = ::open("/dev/null", O_WRONLY);
        ::dup2(in, STDIN_FILENO);
        ::dup2(out, STDOUT_FILENO);
        ::execv(command.program(), command.argv());
        ::_exit(127);
    }
    char buf[4096];
    for (;;) {
        const ssize_t n = ::read(master, buf, sizeof buf);
        if (n > 0) {
            r.screen.append(buf, static_cast<std::size_t>(n));
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            break;  // EIO once the program has closed the terminal
        }
    }
    ::close(master);
    int raw = 0;
    ::waitpid(pid, &raw, 0);
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return r;
}

std::size_t count_of(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos;
         at = text.find(part, at + part.size())) {
        ++n;
    }
    return n;
}

struct Job {
    test::TempDir dir;
    std::string seq = dir.file("seq");
    std::string job = dir.file("job.txt");
    std::string output = dir.file("print.tif");

    Job() {
        std::filesystem::create_directory(seq);
        for (int i = 1; i <= 3; ++i) {
            write_image(
                seq + "/" + std::to_string(i) + ".png",
                test::random_image(40, 30, {ColorType::RGB, 8}, static_cast<std::uint32_t>(i)), {});
        }
        test::write_file(job,
                         "hppi:300\nvppi:100\nlpic:49\nfw:20\nfh:15\nmarginh:2\n"
                         "Sequence direction:LR\nImages format:png\n"
                         "Alignment pattern position:ext\n");
    }
};

TEST(BatchProgress, TheProgressLineShowsOnATerminalAndIsClearedAfterEachStage) {
    const Job j;
    const TerminalRun r = run_on_terminal({j.job, j.seq, j.output});
    ASSERT_EQ(r.status, 0) << r.screen;
    // Reading reports, and so does calibrating, where the print is laid, calibrated and
    // written band by band; each reaches its end once.
    EXPECT_EQ(count_of(r.screen, kDone), 2u) << r.screen;
    // Reading reports the share of the views' rows read: a part-way line comes before the
    // canvas is created.
    const std::size_t reading = r.screen.find("Reading images...");
    const std::size_t canvas = r.screen.find("Creating canvas...");
    ASSERT_LT(reading, canvas) << r.screen;
    const std::string read_lines = r.screen.substr(reading, canvas - reading);
    bool part_way = false;
    for (int percent = 1; percent < 100 && !part_way; ++percent) {
        std::string number = std::to_string(percent);
        number.insert(0, 3 - number.size(), ' ');  // the percentage stands right-aligned in 3
        part_way = read_lines.find("] " + number + "%") != std::string::npos;
    }
    EXPECT_TRUE(part_way) << r.screen;
    EXPECT_EQ(count_of(r.screen, kCleared), 2u) << r.screen;
    // Every stage message starts on a clean line; nothing follows the last one.
    for (const std::string message :
         {"Reading images...", "Creating canvas... (", "Interlacing... (", "Calibrating... (",
          "Saving... (", "Job completed. ("}) {
        const std::size_t at = r.screen.find(message);
        ASSERT_NE(at, std::string::npos) << message << "\n" << r.screen;
        const std::string before = r.screen.substr(0, at);
        const bool clean = before.empty() || before.ends_with("\r\n") || before.ends_with(kCleared);
        EXPECT_TRUE(clean) << message << "\n" << r.screen;
    }
    const std::size_t last = r.screen.rfind("Job completed. (");
    EXPECT_EQ(r.screen.find('\n', last), r.screen.size() - 1) << r.screen;
    EXPECT_TRUE(std::filesystem::is_regular_file(j.output));
}

TEST(BatchProgress, QuietShowsNoProgressOnATerminal) {
    const Job j;
    const TerminalRun r = run_on_terminal({"--quiet", j.job, j.seq, j.output});
    ASSERT_EQ(r.status, 0) << r.screen;
    EXPECT_EQ(r.screen, "");
}

TEST(BatchProgress, StandardErrorThatIsNoTerminalGetsNoProgress) {
    const Job j;
    const test::BatchProcess r = test::run_batch_process(j.dir, {j.job, j.seq, j.output});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.find('%'), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find('\r'), std::string::npos) << r.err;
    EXPECT_EQ(count_of(r.err, "\n"), 6u) << r.err;  // the six stage messages alone
}

}  // namespace
}  // namespace trelmo
