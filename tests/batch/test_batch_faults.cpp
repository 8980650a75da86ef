// trelmo-batch against the faults of real work: output folders that cannot take the print, a
// disk that fills while the print is written, a writer killed half way, damaged and hostile
// images inside a sequence, job files of garbage, very long and very short sequences, and
// every field at its minimum. Each fault ends with exit status 1 and one clear message, and
// nothing the user had is lost: an earlier print of the same name stays byte for byte.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "base/error.h"
#include "base/number_text.h"
#include "imaging/codecs/codec.h"
#include "support/batch_process.h"
#include "support/codec_fixtures.h"
#include "support/test_support.h"

namespace trelmo {
namespace {

namespace fs = std::filesystem;

const PixelFormat kRGB8{ColorType::RGB, 8};

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif

// ---------------------------------------------------------------------------------------
// Running trelmo-batch as a child process, optionally with a limit on the size of every file
// it writes (a full disk: write() fails with EFBIG once the limit is reached).

struct ChildRun {
    int status = -1;  // exit status, or -1 when the child was killed by a signal
    int signal = 0;
    std::string out;
    std::string err;
    long max_rss_kib = 0;  // peak resident memory of the child
};

ChildRun run_batch(const test::TempDir& dir, const std::vector<std::string>& args,
                   std::optional<rlim_t> max_file_bytes = std::nullopt) {
    const test::BatchArgv command(args);

    const std::string out_path = dir.file("stdout.txt");
    const std::string err_path = dir.file("stderr.txt");
    const int in = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    const int out = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const int err = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    EXPECT_TRUE(in >= 0 && out >= 0 && err >= 0);

    const pid_t pid = ::fork();
    if (pid == 0) {
        // Only async-signal-safe calls between fork and exec.
        ::dup2(in, 0);
        ::dup2(out, 1);
        ::dup2(err, 2);
        if (max_file_bytes) {
            struct sigaction ignore {};
            ignore.sa_handler = SIG_IGN;
            ::sigaction(SIGXFSZ, &ignore, nullptr);  // an ignored signal stays ignored in exec
            const rlimit limit{*max_file_bytes, *max_file_bytes};
            ::setrlimit(RLIMIT_FSIZE, &limit);
        }
        ::execv(command.program(), command.argv());
        ::_exit(127);
    }
    ::close(in);
    ::close(out);
    ::close(err);
    ChildRun r;
    int raw = 0;
    rusage usage{};
    EXPECT_EQ(::wait4(pid, &raw, 0, &usage), pid);
    if (WIFEXITED(raw)) {
        r.status = WEXITSTATUS(raw);
    } else if (WIFSIGNALED(raw)) {
        r.signal = WTERMSIG(raw);
    }
    r.max_rss_kib = usage.ru_maxrss;
    r.out = test::read_file(out_path);
    r.err = test::read_file(err_path);
    return r;
}

// ---------------------------------------------------------------------------------------
// Jobs, sequences and folders.

struct JobLines {
    std::string hppi = "300.0";
    std::string vppi = "100.0";
    std::string lpic = "49.0";
    std::string fw = "20.0";
    std::string fh = "15.0";
    std::string marginh = "2.0";
    std::string direction = "LR";
    std::string format = "png";
    std::string tpos = "ext";

    std::string text() const {
        return "hppi:" + hppi + "\nvppi:" + vppi + "\nlpic:" + lpic + "\nfw:" + fw + "\nfh:" + fh +
               "\nmarginh:" + marginh + "\nSequence direction:" + direction +
               "\nImages format:" + format + "\nAlignment pattern position:" + tpos + "\n";
    }
};

std::string write_job(const test::TempDir& dir, const JobLines& job,
                      const std::string& name = "job.txt") {
    const std::string path = dir.file(name);
    test::write_file(path, job.text());
    return path;
}

std::string stem(int number, int digits) {
    std::string s = std::to_string(number);
    return std::string(s.size() < static_cast<std::size_t>(digits) ? digits - s.size() : 0, '0') +
           s;
}

// `count` numbered 40 x 30 RGB images of format `ext` ("png", "jpg", "tif") in folder `name`.
std::string make_sequence(const test::TempDir& dir, const std::string& name, int count,
                          const std::string& ext = "png", int digits = 1) {
    const std::string folder = dir.file(name);
    fs::create_directories(folder);
    for (int i = 1; i <= count; ++i) {
        write_image(folder + "/" + stem(i, digits) + "." + ext,
                    test::random_image(40, 30, kRGB8, static_cast<std::uint32_t>(i)), {});
    }
    return folder;
}

using test::names_in;

bool is_temporary_of(const std::string& name, const std::string& target_name) {
    const std::string head = "." + target_name + ".";
    return name.size() == head.size() + 6 + 4 && name.rfind(head, 0) == 0 &&
           name.substr(name.size() - 4) == ".tmp";
}

// A folder "prints" holding an earlier print "print.<ext>" of known bytes.
struct PrintsFolder {
    std::string folder;
    std::string earlier;
    std::string earlier_bytes;

    PrintsFolder(const test::TempDir& dir, const std::string& ext = "tif") {
        folder = dir.file("prints");
        fs::create_directories(folder);
        earlier = folder + "/print." + ext;
        write_image(earlier, test::random_image(30, 20, kRGB8, 99), {});
        earlier_bytes = test::read_file(earlier);
    }

    // The earlier print is as it was and nothing else is in the folder.
    void expect_untouched(const std::vector<std::string>& others = {}) const {
        EXPECT_EQ(test::read_file(earlier), earlier_bytes) << "the earlier print was changed";
        std::vector<std::string> expected = others;
        expected.push_back(fs::path(earlier).filename().string());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(names_in(folder), expected);
    }
};

// One failure: exit status 1 and a message on standard error holding `message`.
void expect_failure(const ChildRun& r, const std::string& message) {
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find(message), std::string::npos) << r.err;
}

// ---------------------------------------------------------------------------------------
// Output folders that cannot take the print.

TEST(BatchFaults, AnOutputThatCannotBeCreatedKeepsEverythingAsItWas) {
    test::TempDir dir;
    const std::string seq = make_sequence(dir, "seq", 3);
    const std::string job = write_job(dir, JobLines{});
    const PrintsFolder prints(dir);
    const std::string a_file = prints.folder + "/notes.txt";
    test::write_file(a_file, "a file, not a folder");
    const std::string taken = prints.folder + "/taken.tif";
    fs::create_directory(taken);
    test::write_file(taken + "/inside.txt", "kept");

    struct Case {
        std::string output;
        std::string reason;
    };
    // /sys takes no new file, not even from root: like a read-only file system.
    const std::vector<Case> cases = {
        {a_file + "/out.tif", "Not a directory"},
        {prints.folder + "/missing/out.tif", "No such file or directory"},
        {taken, "Is a directory"},
        {prints.folder + "/" + std::string(252, 'n') + ".tif", "File name too long"},
        {"/sys/print.tif", "Permission denied"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.output);
        const ChildRun r = run_batch(dir, {job, seq, c.output});
        const std::string shown =
            c.output.size() <= 160
                ? c.output
                : c.output.substr(0, 60) + "..." + c.output.substr(c.output.size() - 97);
        expect_failure(r, "trelmo-batch: Cannot write \"" + shown + "\": " + c.reason + ".\n");
        // An output that cannot be written is refused before the job runs.
        EXPECT_EQ(r.err.find("Reading images..."), std::string::npos) << r.err;
        prints.expect_untouched({"notes.txt", "taken.tif"});
        EXPECT_EQ(test::read_file(a_file), "a file, not a folder");
        EXPECT_EQ(names_in(taken), std::vector<std::string>{"inside.txt"});
    }

    // The pitch-test chart's output is checked the same way, before the chart is drawn.
    for (const Case& c :
         std::vector<Case>{{taken, "Is a directory"}, {"/sys/chart.tif", "Permission denied"}}) {
        SCOPED_TRACE("pitch test, " + c.output);
        const ChildRun r = run_batch(dir, {"--pitch-test", "60:61:0.5", job, c.output});
        expect_failure(r, "trelmo-batch: Cannot write \"" + c.output + "\": " + c.reason + ".\n");
    }

    // An --uncalibrated file that cannot be written stops the job before the print is made.
    const ChildRun r = run_batch(
        dir, {"--quiet", "--uncalibrated", a_file + "/canvas.png", job, seq, prints.earlier});
    expect_failure(r, "Cannot write \"" + a_file + "/canvas.png\": Not a directory.");
    prints.expect_untouched({"notes.txt", "taken.tif"});
}

// The longest name a folder allows (255 bytes) is written like any other.
TEST(BatchFaults, TheLongestOutputNameIsWritten) {
    test::TempDir dir;
    const std::string seq = make_sequence(dir, "seq", 3);
    const std::string job = write_job(dir, JobLines{});
    const std::string output = dir.file(std::string(251, 'p') + ".tif");
    const ChildRun r = run_batch(dir, {"--quiet", job, seq, output});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read_image(output).image.width(), 324u);
}

TEST(BatchFaults, AReadOnlyOutputFolderKeepsTheEarlierPrint) {
    TRELMO_RUN_UNPRIVILEGED();
    test::TempDir dir;
    const std::string seq = make_sequence(dir, "seq", 3);
    const std::string job = write_job(dir, JobLines{});
    const PrintsFolder prints(dir);
    fs::permissions(prints.folder, fs::perms::owner_read | fs::perms::owner_exec);
    const ChildRun r = run_batch(dir, {"--quiet", job, seq, prints.earlier});
    fs::permissions(prints.folder, fs::perms::owner_all);
    expect_failure(r, "Cannot write \"" + prints.earlier + "\": Permission denied.");
    prints.expect_untouched();
}

TEST(BatchFaults, AReadOnlyFileSystemKeepsTheEarlierFileAndTakesNoPrint) {
    TRELMO_WITH_READ_ONLY_FOLDER(folder);
    test::TempDir dir;
    const std::string seq = make_sequence(dir, "seq", 3);
    const std::string job = write_job(dir, JobLines{});
    const std::string output = folder.path() + "/print.tif";
    expect_failure(run_batch(dir, {"--quiet", job, seq, output}),
                   "trelmo-batch: Cannot write \"" + output + "\": Read-only file system.\n");
    EXPECT_EQ(names_in(folder.path()), std::vector<std::string>{"earlier.txt"});
}

// ---------------------------------------------------------------------------------------
// A disk that fills while the print is written.

TEST(BatchFaults, AFullDiskWhileThePrintIsWrittenLeavesNoPartialFile) {
    test::TempDir dir;
    const std::string seq = make_sequence(dir, "seq", 3);
    const std::string job = write_job(dir, JobLines{});
    // The print is 324 x 75 RGB: some 20 to 73 kB in each format, far beyond 4 kB.
    const rlim_t limit = 4096;
    for (const std::string ext : {"tif", "png", "jpg"}) {
        SCOPED_TRACE(ext);
        const PrintsFolder prints(dir, ext);
        const ChildRun r = run_batch(dir, {"--quiet", job, seq, prints.earlier}, limit);
        EXPECT_EQ(r.signal, 0) << "SIGXFSZ must be ignored";
        expect_failure(r,
                       "trelmo-batch: Cannot write \"" + prints.earlier + "\": File too large.\n");
        prints.expect_untouched();

        // A new name: nothing at all is created.
        const std::string fresh = prints.folder + "/fresh." + ext;
        expect_failure(run_batch(dir, {"--quiet", job, seq, fresh}, limit), "File too large.");
        prints.expect_untouched();

        // Once there is room again the same job writes the print.
        ASSERT_EQ(run_batch(dir, {"--quiet", job, seq, prints.earlier}).status, 0);
        EXPECT_EQ(read_image(prints.earlier).image.width(), 324u);
        fs::remove_all(prints.folder);
    }
}

// ---------------------------------------------------------------------------------------
// A writer killed in the middle of writing the print. A killed process cannot remove its
// temporary file, so a hidden ".<name>.XXXXXX.tmp" may stay behind; it is never read, never
// mistaken for a print, and a later write of the same name works beside it.

// A child process writes `big` to `target` (every signal at its default action, as started
// from a terminal); once its hidden temporary file beside `target` holds bytes, it is sent
// `signal`. Gives up after 20 s, or when the child ends before the temporary file was seen.
struct MidWriteEnd {
    bool signalled = false;    // the signal was sent while the write was going on
    bool ended_early = false;  // the write ended before its temporary file was seen
    int status = 0;            // the child's wait status
};

MidWriteEnd end_writer_mid_write(const test::TempDir& dir, const std::string& name,
                                 const std::string& target, const Image& big, int signal) {
    MidWriteEnd r;
    const pid_t pid = ::fork();
    if (pid == 0) {
        for (const int s : {SIGTERM, SIGINT, SIGHUP}) {
            std::signal(s, SIG_DFL);
        }
        try {
            write_image(target, big, {});
        } catch (...) {
            ::_exit(1);
        }
        ::_exit(0);
    }
    if (pid < 0) {
        ADD_FAILURE() << "fork failed";
        return r;
    }
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!r.signalled && std::chrono::steady_clock::now() < give_up) {
        for (const auto& e : fs::directory_iterator(dir.path())) {
            std::error_code ec;
            if (is_temporary_of(e.path().filename().string(), name) &&
                fs::file_size(e.path(), ec) > 0 && !ec) {
                ::kill(pid, signal);
                r.signalled = true;
                break;
            }
        }
        if (!r.signalled && ::waitpid(pid, &r.status, WNOHANG) == pid) {
            r.ended_early = true;
            return r;
        }
    }
    if (::waitpid(pid, &r.status, 0) != pid) {
        ADD_FAILURE() << "waitpid failed";
    }
    return r;
}

TEST(BatchFaults, AWriterKilledMidWriteLeavesTheOldOrTheWholeNewFile) {
    for (const std::string ext : {"tif", "png"}) {
        SCOPED_TRACE(ext);
        test::TempDir dir;
        const std::string name = "print." + ext;
        const std::string target = dir.file(name);
        write_image(target, test::random_image(30, 20, kRGB8, 5), {});
        const std::string old_bytes = test::read_file(target);
        // 48 MB of pixels: writing them takes far longer than noticing the temporary file.
        const Image big(4000, 4000, kRGB8, Color{200, 100, 50});

        const MidWriteEnd end = end_writer_mid_write(dir, name, target, big, SIGKILL);
        if (end.ended_early) {
            FAIL() << "the write ended before its temporary file was seen";
        }
        ASSERT_TRUE(end.signalled);
        ASSERT_TRUE(WIFSIGNALED(end.status));

        // The target holds the old print, or else the complete new one.
        const std::string now = test::read_file(target);
        if (now != old_bytes) {
            EXPECT_TRUE(read_image(target).image == big) << "a partial print replaced the old one";
        }
        std::vector<std::string> strays;
        for (const std::string& n : names_in(dir.path().string())) {
            if (n != name) {
                EXPECT_TRUE(is_temporary_of(n, name)) << "left behind: " << n;
                strays.push_back(n);
            }
        }
        EXPECT_LE(strays.size(), 1u);

        // A later write of the same name works, and leaves the stray alone.
        const Image next = test::random_image(30, 20, kRGB8, 6);
        write_image(target, next, {});
        EXPECT_TRUE(read_image(target).image == next);
        std::vector<std::string> expected = strays;
        expected.push_back(name);
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(names_in(dir.path().string()), expected);
    }
}

// A writer asked to end in the middle of writing the print (Ctrl-C, a closed terminal, a
// kill by its default signal) removes its temporary file and ends by that signal; the
// earlier print stays as it was.
TEST(BatchFaults, AWriterAskedToEndMidWriteRemovesItsTemporaryFile) {
    struct Ending {
        const char* name;
        int signal;
    };
    const std::vector<Ending> endings = {
        {"SIGTERM", SIGTERM}, {"SIGINT", SIGINT}, {"SIGHUP", SIGHUP}};
    for (const std::string ext : {"tif", "png"}) {
        for (const Ending& ending : endings) {
            SCOPED_TRACE(ext + ", " + ending.name);
            test::TempDir dir;
            const std::string name = "print." + ext;
            const std::string target = dir.file(name);
            write_image(target, test::random_image(30, 20, kRGB8, 5), {});
            const std::string old_bytes = test::read_file(target);
            const Image big(4000, 4000, kRGB8, Color{200, 100, 50});

            const MidWriteEnd end = end_writer_mid_write(dir, name, target, big, ending.signal);
            ASSERT_TRUE(end.signalled);
            ASSERT_TRUE(WIFSIGNALED(end.status)) << "the write ended before the signal came";
            EXPECT_EQ(WTERMSIG(end.status), ending.signal);
            EXPECT_EQ(test::read_file(target), old_bytes);
            EXPECT_EQ(names_in(dir.path().string()), std::vector<std::string>{name});
        }
    }
}

// ---------------------------------------------------------------------------------------
// Damaged and hostile images inside a sequence.

std::string flip_at(std::string s, std::size_t at) {
    s.at(at) = static_cast<char>(s.at(at) ^ 0x5A);
    return s;
}

// Damage that each format can tell: a PNG's image data fails its checksum, a JPEG scan
// holds a stray marker, a TIFF's first directory lies beyond the end of the file.
std::string corrupt(const std::string& ext, std::string bytes) {
    if (ext == "png") {
        return flip_at(bytes, bytes.find("IDAT") + 20);
    }
    if (ext == "jpg") {
        bytes.replace(bytes.find("\xFF\xDA") + 300, 2, "\xFF\xD3");
        return bytes;
    }
    const bool le = bytes[0] == 'I';
    const std::string far =
        le ? std::string("\x00\xFF\xFF\x7F", 4) : std::string("\x7F\xFF\xFF\x00", 4);
    bytes.replace(4, 4, far);
    return bytes;
}

TEST(BatchFaults, ADamagedImageInsideTheSequenceNamesThatFile) {
    test::TempDir dir;
    for (const std::string ext : {"png", "jpg", "tif"}) {
        const std::string seq = make_sequence(dir, "seq-" + ext, 5, ext);
        JobLines lines;
        lines.format = ext;
        const std::string job = write_job(dir, lines, "job-" + ext + ".txt");
        const std::string third = seq + "/3." + ext;
        const std::string whole = test::read_file(third);
        struct Damage {
            std::string name;
            std::string bytes;
            std::string reason;  // empty: any reason of the decoder
        };
        const std::vector<Damage> damages = {
            {"cut to half", whole.substr(0, whole.size() / 2), "the file is truncated."},
            {"cut after its header", whole.substr(0, 40), "the file is truncated."},
            {"corrupt", corrupt(ext, whole), ""},
            {"empty", "", "not a JPEG, PNG or TIFF file."},
            {"text", "rendered frame 3 went missing\n", "not a JPEG, PNG or TIFF file."},
        };
        for (const Damage& d : damages) {
            SCOPED_TRACE(ext + ", file 3 of 5 " + d.name);
            const PrintsFolder prints(dir);
            test::write_file(third, d.bytes);
            const ChildRun r = run_batch(dir, {"--quiet", job, seq, prints.earlier});
            const std::string head = "trelmo-batch: Cannot read image \"" + third + "\": ";
            expect_failure(r, head + d.reason);
            EXPECT_EQ(r.err.substr(r.err.size() - 2), ".\n") << r.err;
            EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
            EXPECT_TRUE(r.out.empty()) << r.out;
            prints.expect_untouched();
            fs::remove_all(prints.folder);
        }
        test::write_file(third, whole);
        EXPECT_EQ(run_batch(dir, {"--quiet", job, seq, dir.file("good.tif")}).status, 0);
    }
}

TEST(BatchFaults, AnImageThatCannotBeReadNamesThatFileAndTheReason) {
    TRELMO_RUN_UNPRIVILEGED();
    test::TempDir dir;
    const std::string seq = make_sequence(dir, "seq", 5);
    const std::string job = write_job(dir, JobLines{});
    const std::string third = seq + "/3.png";
    const PrintsFolder prints(dir);

    // A read that fails as on a flaky network folder: /proc/self/mem is a regular file whose
    // first page cannot be read (EIO), whoever runs the test.
    fs::remove(third);
    fs::create_symlink("/proc/self/mem", third);
    ChildRun r = run_batch(dir, {"--quiet", job, seq, prints.earlier});
    fs::remove(third);
    expect_failure(r, "trelmo-batch: Cannot read image \"" + third + "\": Input/output error.\n");
    prints.expect_untouched();

    write_image(third, test::random_image(40, 30, kRGB8, 3), {});
    fs::permissions(third, fs::perms::none);
    r = run_batch(dir, {"--quiet", job, seq, prints.earlier});
    fs::permissions(third, fs::perms::owner_read | fs::perms::owner_write);
    expect_failure(r, "trelmo-batch: Cannot read image \"" + third + "\": Permission denied.\n");
    prints.expect_untouched();
}

std::uint32_t crc32_of(const std::string& bytes) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (const char ch : bytes) {
        crc ^= static_cast<std::uint8_t>(ch);
        for (int k = 0; k < 8; ++k) {
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        }
    }
    return ~crc;
}

std::string be32(std::uint32_t v) {
    return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
            static_cast<char>(v)};
}

// A valid small file of each format whose header claims another size: the PNG's IHDR (with
// its checksum made right), the JPEG's frame header, the TIFF's width and length entries.
std::string claiming_size(const std::string& ext, std::string bytes, std::uint32_t width,
                          std::uint32_t height) {
    if (ext == "png") {
        bytes.replace(16, 8, be32(width) + be32(height));
        bytes.replace(29, 4, be32(crc32_of(bytes.substr(12, 17))));
        return bytes;
    }
    if (ext == "jpg") {
        const std::size_t sof = bytes.find("\xFF\xC0");
        bytes.replace(sof + 5, 4, be32(height << 16 | (width & 0xFFFF)));
        return bytes;
    }
    const bool le = bytes[0] == 'I';
    const auto get = [&](std::size_t at, int n) {
        std::uint32_t v = 0;
        for (int i = 0; i < n; ++i) {
            const auto b = static_cast<std::uint8_t>(bytes[at + static_cast<std::size_t>(i)]);
            v |= le ? std::uint32_t{b} << (8 * i) : std::uint32_t{b} << (8 * (n - 1 - i));
        }
        return v;
    };
    const auto put = [&](std::size_t at, int n, std::uint32_t v) {
        for (int i = 0; i < n; ++i) {
            const int shift = le ? 8 * i : 8 * (n - 1 - i);
            bytes[at + static_cast<std::size_t>(i)] = static_cast<char>((v >> shift) & 0xFF);
        }
    };
    const std::size_t ifd = get(4, 4);
    for (std::uint32_t i = 0; i < get(ifd, 2); ++i) {
        const std::size_t e = ifd + 2 + 12 * i;
        const std::uint32_t tag = get(e, 2);
        if (tag == 256 || tag == 257) {
            put(e + 2, 2, 4);  // LONG
            put(e + 8, 4, tag == 256 ? width : height);
        }
    }
    return bytes;
}

TEST(BatchFaults, AFirstImageClaimingAHugeSizeFailsWithoutHugeMemory) {
    test::TempDir dir;
    // The PNG and TIFF readers refuse a file far too small for its size before making the
    // image; the JPEG reader makes it (12.8 GB, never touched) and fails at the missing data.
    // An arithmetic-coded JPEG would decode its claim from zero bits; it is refused as
    // truncated after its first row.
    struct Claim {
        std::string ext;
        std::uint32_t size;                   // width and height; JPEG cannot say more than 65535
        std::vector<std::string> directions;  // "RL" reads file 1 first, "LR" last
        bool arithmetic = false;              // a 16 x 16 flat arithmetic-coded JPEG
    };
    const std::vector<Claim> claims = {{"png", 100000, {"RL", "LR"}},
                                       {"tif", 100000, {"RL", "LR"}},
                                       {"jpg", 65500, {"LR"}},
                                       {"jpg", 60000, {"RL", "LR"}, true}};
    for (const Claim& c : claims) {
        SCOPED_TRACE(c.ext + (c.arithmetic ? ", arithmetic" : ""));
        const std::string seq =
            make_sequence(dir, "seq-" + c.ext + (c.arithmetic ? "-arith" : ""), 3, c.ext);
        const std::string first = seq + "/1." + c.ext;
        if (c.arithmetic) {
            const Image flat(16, 16, kRGB8, Color{90, 140, 200});
            test::write_file(first, test::jpeg_claiming_size(test::jpeg_file(flat, {true}),
                                                             static_cast<std::uint16_t>(c.size),
                                                             static_cast<std::uint16_t>(c.size)));
        } else {
            test::write_file(first, claiming_size(c.ext, test::read_file(first), c.size, c.size));
        }
        ASSERT_EQ(probe_image_size(first).width, c.size);
        JobLines lines;
        lines.format = c.ext;
        for (const std::string& direction : c.directions) {
            SCOPED_TRACE(direction);
            lines.direction = direction;
            const std::string job = write_job(dir, lines);
            const std::string output = dir.file("print.tif");
            const ChildRun r = run_batch(dir, {"--quiet", job, seq, output});
            expect_failure(r, "trelmo-batch: Cannot read image \"" + first + "\": ");
            EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
            EXPECT_FALSE(fs::exists(output));
            // The claimed pixels are never touched: the run stays small. (AddressSanitizer's
            // bookkeeping of a freed reservation of gigabytes counts as resident memory.)
            EXPECT_GT(r.max_rss_kib, 0L);
            if (!kAddressSanitizer) {
                EXPECT_LT(r.max_rss_kib, 1024L * 1024L) << "peak resident memory in KiB";
            }
        }
    }
}

TEST(BatchFaults, DecompressionBombsTakeTheMemoryOfTheirFitNotOfTheirClaim) {
    // Guards: a CCITT G4 TIFF turned by its Orientation tag was decoded whole at 8 bits and
    // rotated (its claim twice over), and an interlaced 1-bit palette PNG was held as RGB (24
    // times its stored size). Smaller than the bombs that found it, with the same shapes:
    // 12000 x 6000 G4 (a few KB, 72 MB at 8 bits, 144 MB with the turned copy) and an
    // 8000 x 8000 interlaced palette PNG (70 KB, 192 MB as RGB, 8 MB at one bit).
    test::TempDir dir;
    const std::string g4 = dir.file("g4");
    const std::string png = dir.file("png");
    fs::create_directories(g4);
    fs::create_directories(png);
    test::write_g4_tiff(g4 + "/1.tif", 12000, 6000, 6,
                        [](std::uint32_t x, std::uint32_t y) { return x % 3000 == y % 3000; });
    const std::vector<std::string> rows(8000, std::string(1000, '\x0F'));
    test::write_file(png + "/1.png",
                     test::png_written_by_libpng(8000, 8000, 1, 3, true, false, rows));
    for (const auto& [folder, format] : {std::pair{g4, "tif"}, std::pair{png, "png"}}) {
        SCOPED_TRACE(format);
        JobLines lines;
        lines.format = format;
        const std::string output = dir.file(std::string("print-") + format + ".tif");
        const ChildRun r = run_batch(dir, {"--quiet", write_job(dir, lines), folder, output});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(fs::exists(output));
        if (!kAddressSanitizer) {
            EXPECT_LT(r.max_rss_kib, 96L * 1024L) << "peak resident memory in KiB";
        }
    }
}

TEST(BatchFaults, FoldersNamedLikeImagesAreNotImages) {
    test::TempDir dir;
    const std::string job = write_job(dir, JobLines{});
    const PrintsFolder prints(dir);

    const std::string only_folder = dir.file("folder-only");
    fs::create_directories(only_folder + "/1.png");
    write_image(only_folder + "/1.png/1.png", test::random_image(40, 30, kRGB8, 1), {});
    const ChildRun r = run_batch(dir, {"--quiet", job, only_folder, prints.earlier});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Error: No sequence images in folder! Check images format.\n");
    prints.expect_untouched();

    // A folder "2.png" ends the count like a missing file: a sequence of one image.
    const std::string one = make_sequence(dir, "one-then-folder", 1);
    fs::create_directory(one + "/2.png");
    const std::string print = dir.file("one.tif");
    ASSERT_EQ(run_batch(dir, {"--quiet", job, one, print}).status, 0);
    EXPECT_EQ(read_image(print).image.width(), 324u);
}

// ---------------------------------------------------------------------------------------
// Job files of garbage.

TEST(BatchFaults, GarbageJobFilesGiveOneShortMessageOrAValidJob) {
    test::TempDir dir;
    const std::string seq = make_sequence(dir, "seq", 3);
    const std::string good_job = write_job(dir, JobLines{}, "good.txt");
    const std::string good_print = dir.file("good.tif");
    ASSERT_EQ(run_batch(dir, {"--quiet", good_job, seq, good_print}).status, 0);
    const std::string good_bytes = test::read_file(good_print);

    std::mt19937 rng(7);
    std::string binary(65536, '\0');
    for (char& c : binary) {
        c = static_cast<char>(rng());
    }
    const std::string megabyte_x(1000000, 'x');
    const std::string megabyte_9(1000000, '9');
    // Nearly 1 MB of lines (the most a job file may have): the valid job again and again among
    // lines that name nothing.
    std::string repeated;
    const std::string block = JobLines{}.text() + "no colon here\nHPPI:1\n hppi:2\nwidth:wide\n\n";
    while (repeated.size() + block.size() + 8 <= (std::size_t{1} << 20)) {
        repeated += block;
    }
    std::string twenty_mb;
    while (twenty_mb.size() < 20000000) {
        twenty_mb += block;
    }

    struct Case {
        std::string name;
        std::string bytes;
        std::string message;  // empty: a valid job that gives the good print
    };
    const std::vector<Case> cases = {
        {"binary garbage", binary, ": Enter numeric values in numeric fields\n"},
        {"a megabyte value", "hppi:" + megabyte_x + "\n" + JobLines{}.text(),
         ", line 1: the value \"" + std::string(40, 'x') + "...\" of hppi is not a number\n"},
        {"a megabyte of digits", JobLines{}.text() + "lpic:" + megabyte_9,
         ", line 10: the value \"" + std::string(40, '9') + "...\" of lpic is not a number\n"},
        {"a megabyte line without a colon", megabyte_x + "\n" + JobLines{}.text(), ""},
        {"a megabyte direction", JobLines{}.text() + "Sequence direction:" + megabyte_x + "\n",
         "Unknown sequence direction \"" + std::string(40, 'x') + "...\""},
        {"1 MB of repeated lines", repeated, ""},
        {"1 MB ending in a bad number", repeated + "fh:1,5\n",
         ", line " + std::to_string(std::count(repeated.begin(), repeated.end(), '\n') + 1) +
             ": the value \"1,5\" of fh is not a number\n"},
        {"20 MB of repeated lines", twenty_mb,
         "Cannot read job file \"job.txt\": the file is larger than 1 MB\n"},
        {"a job file that is a folder", "", ": Is a directory\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string job = dir.file("job.txt");
        fs::remove_all(job);
        if (c.name == "a job file that is a folder") {
            fs::create_directory(job);
        } else {
            test::write_file(job, c.bytes);
        }
        const std::string output = dir.file("print.tif");
        fs::remove(output);
        const ChildRun r = run_batch(dir, {"--quiet", job, seq, output});
        EXPECT_EQ(r.signal, 0);
        if (c.message.empty()) {
            EXPECT_EQ(r.status, 0) << r.err;
            EXPECT_TRUE(test::read_file(output) == good_bytes);
        } else {
            expect_failure(r, c.message);
            EXPECT_EQ(r.err.rfind("trelmo-batch: ", 0), 0u) << r.err.substr(0, 200);
            EXPECT_LT(r.err.size(), 300u) << r.err.substr(0, 200);
            EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1);
            EXPECT_FALSE(fs::exists(output));
        }
    }
}

// Job files that never end: devices, and a FIFO that nobody writes to. Each is refused at
// once, by the name the user gave.
TEST(BatchFaults, AJobFileThatIsNoRegularFileIsRefusedAtOnce) {
    test::TempDir dir;
    const std::string seq = make_sequence(dir, "seq", 3);
    const std::string fifo = dir.file("fifo.txt");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string link = dir.file("linked.txt");
    fs::create_symlink("/dev/zero", link);
    struct Case {
        std::string job;
        std::string name;
    };
    const std::vector<Case> cases = {
        {"/dev/zero", "zero"},
        {"/dev/urandom", "urandom"},
        {fifo, "fifo.txt"},
        {link, "linked.txt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.job);
        const std::string output = dir.file("print.tif");
        const ChildRun r = run_batch(dir, {"--quiet", c.job, seq, output});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err,
                  "trelmo-batch: Cannot read job file \"" + c.name + "\": not a regular file\n");
        EXPECT_FALSE(fs::exists(output));
    }
}

// True when process `pid` has `path` open.
bool opens(pid_t pid, const std::string& path) {
    std::error_code ec;
    for (const auto& e : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec)) {
        std::error_code link_ec;
        if (fs::read_symlink(e.path(), link_ec) == fs::path(path)) {
            return true;
        }
    }
    return false;
}

// An image that turns into a FIFO between the count of the sequence and its reading (the
// folder changed by someone else) is refused at once instead of waited for.
TEST(BatchFaults, AnImageReplacedByAFifoDuringTheRunIsRefused) {
    test::TempDir dir;
    // Large views, read one after the other (the run has one core) from the last to the first
    // ("LR"): the count is over once 3 is open, and reading 3 and 2 leaves ample time to
    // replace 1.
    const std::string seq = dir.file("seq");
    fs::create_directories(seq);
    for (int i = 1; i <= 3; ++i) {
        write_image(seq + "/" + std::to_string(i) + ".png",
                    test::random_image(2000, 1500, kRGB8, static_cast<std::uint32_t>(i)), {});
    }
    const std::string job = write_job(dir, JobLines{});
    const std::string fifo = dir.file("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string first = seq + "/1.png";
    const std::string err_path = dir.file("stderr.txt");
    const std::string output = dir.file("print.tif");

    const test::BatchArgv command({job, seq, output});
    const int err = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    ASSERT_TRUE(err >= 0 && null >= 0);
    const pid_t pid = ::fork();
    if (pid == 0) {
        // On one core the views are read one after another, in their order.
        cpu_set_t cpus;
        CPU_ZERO(&cpus);
        if (::sched_getaffinity(0, sizeof cpus, &cpus) == 0) {
            int one = 0;
            while (!CPU_ISSET(one, &cpus)) {
                ++one;
            }
            CPU_ZERO(&cpus);
            CPU_SET(one, &cpus);
            ::sched_setaffinity(0, sizeof cpus, &cpus);
        }
        ::dup2(null, 0);
        ::dup2(null, 1);
        ::dup2(err, 2);
        ::execv(command.program(), command.argv());
        ::_exit(127);
    }
    ::close(err);
    ::close(null);
    ASSERT_GT(pid, 0);
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    bool replaced = false;
    int raw = 0;
    bool ended = false;
    while (!ended && std::chrono::steady_clock::now() < give_up) {
        if (!replaced && opens(pid, seq + "/3.png")) {
            fs::rename(fifo, first);
            replaced = true;
        }
        ended = ::waitpid(pid, &raw, WNOHANG) == pid;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    if (!ended) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &raw, 0);
        FAIL() << "the run hung on the FIFO";
    }
    ASSERT_TRUE(replaced) << test::read_file(err_path);
    ASSERT_TRUE(WIFEXITED(raw));
    EXPECT_EQ(WEXITSTATUS(raw), 1);
    const std::string message = test::read_file(err_path);
    EXPECT_NE(
        message.find("trelmo-batch: Cannot read image \"" + first + "\": not a regular file.\n"),
        std::string::npos)
        << message;
    EXPECT_FALSE(fs::exists(output));
}

// File names hold whatever their makers typed: a line end would split the one-line message,
// an escape sequence would reach the terminal. Paths in messages show control bytes as "?"
// and a very long one is shortened in the middle, keeping the file name.
TEST(BatchFaults, PathsInMessagesShowControlBytesAndStayOneShortLine) {
    test::TempDir dir;
    const std::string odd = "two\nlines \x1b[2J\x1b]0;title\x07";
    const std::string odd_shown = "two?lines ?[2J?]0;title?";
    const std::string seq = make_sequence(dir, odd, 3);
    const std::string job = write_job(dir, JobLines{});
    test::write_file(seq + "/3.png", "rendered frame 3 went missing\n");
    std::string deep =
        dir.file(std::string(100, 'a') + "/" + std::string(100, 'b') + "/" + std::string(100, 'c'));
    fs::create_directories(deep);
    for (int i = 1; i <= 3; ++i) {
        fs::copy_file(seq + "/" + std::to_string(i) + ".png",
                      deep + "/" + std::to_string(i) + ".png");
    }
    JobLines bad;
    bad.hppi = "6o";
    const std::string odd_job = write_job(dir, bad, "job\r\x1b[31m.txt");
    const std::string shown_dir = dir.path().string() + "/" + odd_shown;
    const std::string deep_shown =
        deep.substr(0, 60) + "..." + (deep + "/3.png").substr(deep.size() + 6 - 97);

    struct Case {
        std::string name;
        std::vector<std::string> args;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"an image in a folder with control bytes in its name",
         {job, seq, dir.file("print.tif")},
         "Cannot read image \"" + shown_dir + "/3.png\": not a JPEG, PNG or TIFF file."},
        {"an image in a folder 300 bytes deep",
         {job, deep, dir.file("print.tif")},
         "Cannot read image \"" + deep_shown + "\": not a JPEG, PNG or TIFF file."},
        {"a job file with control bytes in its name",
         {odd_job, seq, dir.file("print.tif")},
         "job??[31m.txt, line 1: the value \"6o\" of hppi is not a number"},
        {"a missing sequence folder with control bytes in its name",
         {job, seq + "\x1b[0m", dir.file("print.tif")},
         shown_dir + "?[0m: no such folder"},
        {"an output with control bytes in its name",
         {job, seq, dir.file("missing\n/print\x1b.tif")},
         "Cannot write \"" + dir.path().string() +
             "/missing?/print?.tif\": No such file or directory."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args = {"--quiet"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const ChildRun r = run_batch(dir, args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "trelmo-batch: " + c.message + "\n");
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\x1b'), 0);
        EXPECT_LT(r.err.size(), 300u);
    }
}

// ---------------------------------------------------------------------------------------
// Sequences of one and of two hundred images, and the smallest job the fields allow.

TEST(BatchFaults, SequencesOfOneAndOfTwoHundredImages) {
    test::TempDir dir;
    // One image at 300 / 49 ppi: cpw 6 (6.12), cs 6; 39 cells of frame and two targets of 7
    // make 53 cells, 318 columns; the calibration by 300 / 294 makes halves of 159 into 162.
    const std::string one = make_sequence(dir, "one", 1);
    const std::string job = write_job(dir, JobLines{});
    ChildRun r = run_batch(dir, {"--quiet", job, one, dir.file("one.tif")});
    ASSERT_EQ(r.status, 0) << r.err;
    DecodedImage print = read_image(dir.file("one.tif"));
    EXPECT_EQ(print.image.width(), 324u);
    EXPECT_EQ(print.image.height(), 75u);

    // Two hundred images, numbered 001 to 200. At 300 / 49 ppi a strip would be 0.03 pixels:
    // the sequence is too long for that density.
    const std::string many = make_sequence(dir, "many", 200, "png", 3);
    r = run_batch(dir, {"--quiet", job, many, dir.file("many.tif")});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Error: Sequence too long for the specified printing pixel density.\n");
    EXPECT_FALSE(fs::exists(dir.file("many.tif")));

    // At 1200 / 10 ppi: cpw 1 (0.6), cs 200; 8 cells of frame (7.87) and two targets of 61
    // steps (1200 / 2 / 10 = 60, made odd) make 130 cells, 26000 columns. The ratio 1200 / 2000
    // halves them from 13000 to 7800 columns: 15600 in all, at a realised pitch of 10.
    JobLines dense;
    dense.hppi = "1200.0";
    dense.lpic = "10.0";
    const std::string dense_job = write_job(dir, dense, "dense.txt");
    r = run_batch(dir, {"--quiet", dense_job, many, dir.file("many.tif")});
    ASSERT_EQ(r.status, 0) << r.err;
    print = read_image(dir.file("many.tif"));
    EXPECT_EQ(print.image.width(), 15600u);
    EXPECT_EQ(print.image.height(), 75u);
    const double cs = 200.0 * (15600.0 / 26000.0);
    EXPECT_EQ(r.out, "used lpic: " + format_number((1.0 / cs) * 1200.0) + "\n");
}

TEST(BatchFaults, EveryFieldAtItsMinimumGivesAPrintOfTheComputedSize) {
    // hppi 100, vppi 20, lpic 5, fw 10, fh 5 and three images: cpw 7 (20 / 3), cs 21; the frame
    // is 2 cells (1.97) by 4 rows (3.94); the targets have 11 steps (100 / 2 / 5 = 10, made
    // odd), so the "ext" canvas is 24 cells, 504 columns; the margins are 0 rows. The
    // calibration by 100 / 105 turns halves of 252 into 240: a print of 480 x 4.
    test::TempDir dir;
    const std::string seq = make_sequence(dir, "seq", 3);
    for (const std::string margin : {"-1e-10", "0", "-0.0"}) {
        SCOPED_TRACE(margin);
        JobLines lines;
        lines.hppi = "100";
        lines.vppi = "20";
        lines.lpic = "5";
        lines.fw = "10";
        lines.fh = "5";
        lines.marginh = margin;
        for (const std::string tpos : {"ext", "int", "ec"}) {
            SCOPED_TRACE(tpos);
            lines.tpos = tpos;
            const std::string job = write_job(dir, lines);
            const std::string output = dir.file("smallest.tif");
            const ChildRun r = run_batch(dir, {"--quiet", job, seq, output});
            ASSERT_EQ(r.status, 0) << r.err;
            const DecodedImage print = read_image(output);
            // "int" keeps only the 2 frame cells (42 columns, calibrated to 40); "ec" adds one
            // target (13 cells, 273 columns: halves of 136 and 137 become 130 and 130).
            // The pitch realised is 1 / (cs x p2 / p1) x hppi, p2 / p1 of the right half.
            struct Size {
                std::size_t width;
                double p2, p1;
            };
            const Size size = tpos == "ext"   ? Size{480, 480, 504}
                              : tpos == "int" ? Size{40, 40, 42}
                                              : Size{260, 261, 274};
            EXPECT_EQ(print.image.width(), size.width);
            EXPECT_EQ(print.image.height(), 4u);
            const double cs = 21.0 * (size.p2 / size.p1);
            EXPECT_EQ(r.out, "used lpic: " + format_number((1.0 / cs) * 100.0) + "\n");
        }
    }
}

}  // namespace
}  // namespace trelmo
