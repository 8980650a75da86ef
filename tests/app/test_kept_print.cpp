// The print kept aside between its computing and the save: its temporary file (where it may
// go, its lock, the clean-up of stale ones, the removal at an end signal) and the saves made
// from it, which give the bytes of a direct write whichever way they go.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <random>
#include <thread>

#include "app/flush_record.h"
#include "app/kept_print.h"
#include "app/print_temporary.h"
#include "base/cancel_token.h"
#include "base/error.h"
#include "base/process_umask.h"
#include "imaging/codecs/codec.h"
#include "support/test_support.h"

namespace trelmo::test {
namespace {

namespace fs = std::filesystem;

// Streams `image` into `kept` as the engine does, in bands of 7 rows.
void stream_into(KeptPrint& kept, const Image& image, const WriteOptions& options) {
    std::unique_ptr<ImageWriter> w =
        kept.open(image.width(), image.height(), image.format(), options);
    for (std::size_t y = 0; y < image.height(); y += 7) {
        const std::size_t rows = std::min<std::size_t>(7, image.height() - y);
        w->write_rows(image.row(y), rows, image.row_bytes());
    }
    w->finish();
}

WriteOptions print_options() {
    WriteOptions o;
    o.xres_ppi = 720.3;
    o.yres_ppi = 360.0;
    return o;
}

TEST(PrintTemporary, GoesOnlyToADiskFolderWithRoom) {
    TempDir tmp;
    EXPECT_EQ(folder_with_room({tmp.path()}, 1000), tmp.path());
    EXPECT_EQ(folder_with_room({tmp.path() / "missing", tmp.path()}, 1000), tmp.path());
    EXPECT_TRUE(folder_with_room({tmp.path()}, std::uint64_t{1} << 62).empty()) << "no room";
    if (fs::is_directory("/dev/shm")) {
        EXPECT_TRUE(folder_with_room({"/dev/shm"}, 1000).empty()) << "a memory file system";
        EXPECT_EQ(folder_with_room({"/dev/shm", tmp.path()}, 1000), tmp.path());
    }
}

// A running program's temporary print is held by its lock: the clean-up of another start
// leaves it. Once its lock is let go (the program was killed), the print, its lock and a
// half-written file of it go; other files stay.
TEST(PrintTemporary, StaleOnesAreRemovedAndHeldOnesKept) {
    TempDir tmp;
    write_file(tmp.file("print.tif"), "a user's print");
    write_file(tmp.file(".Trelmo-print-notes.txt"), "not ours");
    {
        PrintTemporary held(tmp.path());
        write_file(held.path(), "computed");
        remove_stale_print_temporaries({tmp.path()});
        EXPECT_EQ(read_file(held.path()), "computed");
        EXPECT_EQ(names_in(tmp.path()).size(), 4u);
    }
    EXPECT_EQ(names_in(tmp.path()),
              (std::vector<std::string>{".Trelmo-print-notes.txt", "print.tif"}))
        << "removed with its holder";

    // A killed run: its files are left, its lock is free.
    const pid_t child = fork();
    if (child == 0) {
        auto* kept = new PrintTemporary(tmp.path());  // never destroyed
        write_file(kept->path(), "computed");
        write_file((tmp.path() / ("." + fs::path(kept->path()).filename().string() + ".Ab12Cd.tmp"))
                       .string(),
                   "half");
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_EQ(names_in(tmp.path()).size(), 5u);
    remove_stale_print_temporaries({tmp.path()});
    EXPECT_EQ(names_in(tmp.path()),
              (std::vector<std::string>{".Trelmo-print-notes.txt", "print.tif"}));
}

// Asked to end by a signal, the program removes its temporary print and ends by the signal.
TEST(PrintTemporary, AnEndSignalRemovesItAndEndsTheProgram) {
    for (const int signal_number : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(signal_number);
        TempDir tmp;
        const pid_t child = fork();
        if (child == 0) {
            PrintTemporary kept(tmp.path());
            write_file(kept.path(), "computed");
            raise(signal_number);
            _exit(3);  // not reached: the signal ends the program
        }
        int status = 0;
        waitpid(child, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status));
        EXPECT_EQ(WTERMSIG(status), signal_number);
        EXPECT_TRUE(names_in(tmp.path()).empty());
    }
}

// An end signal at a random moment while temporary prints are made and let go, over and
// over: whatever moment it meets (the lock file just created, the print's name not yet
// recorded, the files being removed), the program ends by the signal and leaves nothing.
TEST(PrintTemporary, AnEndSignalAtAnyMomentLeavesNothing) {
    std::mt19937 rng(20270103);
    int left = 0;
    for (int round = 0; round < 40; ++round) {
        TempDir tmp;
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        const pid_t child = fork();
        if (child == 0) {
            (void)::close(ready[0]);
            (void)!::write(ready[1], "r", 1);
            for (;;) {
                PrintTemporary kept(tmp.path());
                write_file(kept.path(), "computed");
            }
        }
        (void)::close(ready[1]);
        char byte = 0;
        ASSERT_EQ(::read(ready[0], &byte, 1), 1);
        (void)::close(ready[0]);
        std::this_thread::sleep_for(std::chrono::microseconds(rng() % 20000));
        ::kill(child, SIGTERM);
        int status = 0;
        waitpid(child, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status));
        EXPECT_EQ(WTERMSIG(status), SIGTERM);
        const std::vector<std::string> names = names_in(tmp.path());
        if (!names.empty()) {
            ++left;
            ADD_FAILURE() << "round " << round << " left " << names.front();
        }
    }
    EXPECT_EQ(left, 0);
}

struct SaveCase {
    std::string name;
    std::string folder;  // where the print is saved: "kept" (the temporary's folder) or "shm"
    bool in_memory;      // no folder has room: the print is held in memory
};

class KeptPrintSave : public ::testing::TestWithParam<SaveCase> {};

// Saving from the kept print gives the bytes that writing the print directly gives: a TIFF in
// the same folder (a rename), a TIFF on another file system (a copy), a PNG or JPEG (encoded
// again), and each of these from a print held in memory. Nothing of the kept print stays.
TEST_P(KeptPrintSave, GivesTheBytesOfADirectWrite) {
    const SaveCase& c = GetParam();
    TempDir tmp;
    fs::path out_folder = tmp.path() / "out";
    if (c.folder == "shm") {
        if (!fs::is_directory("/dev/shm")) {
            GTEST_SKIP() << "no second file system";
        }
        out_folder = fs::path("/dev/shm") / fs::path(tmp.path()).filename();
    }
    fs::create_directories(out_folder);
    const fs::path kept_folder = c.in_memory ? tmp.path() / "missing" : tmp.path() / "out";
    fs::create_directories(tmp.path() / "out");
    const Image image = random_image(301, 97, PixelFormat{ColorType::RGB, 8}, 5);
    for (const char* ext : {".tif", ".png", ".jpg"}) {
        SCOPED_TRACE(ext);
        const std::string direct = tmp.file(std::string("direct") + ext);
        write_image(direct, image, print_options());
        KeptPrint kept({kept_folder});
        stream_into(kept, image, print_options());
        EXPECT_EQ(kept.in_memory(), c.in_memory);
        const std::string out = (out_folder / (std::string("print") + ext)).string();
        kept.save(out, no_progress(), never_cancelled());
        EXPECT_TRUE(read_file(out) == read_file(direct));
        kept.discard();
        for (const std::string& name : names_in(tmp.path() / "out")) {
            EXPECT_EQ(name.rfind(".Trelmo-print-", 0), std::string::npos) << name;
        }
        fs::remove(out);
    }
    if (c.folder == "shm") {
        fs::remove_all(out_folder);
    }
}

// A TIFF saved on the kept print's disk is that file renamed (no copy that a crash could
// leave half-written at the name): the saved file is the very file the print was streamed
// into, flushed to disk before the save, and the folder's entries are flushed after the
// rename, so that the new name survives a power cut.
TEST(KeptPrint, ASaveOnTheSameDiskRenamesTheFlushedFile) {
    TempDir tmp;
    const Image image = random_image(301, 97, PixelFormat{ColorType::RGB, 8}, 5);
    forget_flushes();
    KeptPrint kept({tmp.path()});
    stream_into(kept, image, print_options());
    const FlushedFile streamed = file_at(kept.temporary_path());
    ASSERT_NE(streamed.inode, 0u);
    const std::vector<FlushedFile> before_save = flushes();
    EXPECT_NE(std::find(before_save.begin(), before_save.end(), streamed), before_save.end())
        << "the kept print was flushed";
    forget_flushes();
    const std::string out = tmp.file("print.tif");
    write_file(out, "earlier");
    kept.save(out, no_progress(), never_cancelled());
    EXPECT_EQ(file_at(out), streamed) << "the saved file is the kept one, renamed";
    const std::vector<FlushedFile> at_save = flushes();
    EXPECT_NE(std::find(at_save.begin(), at_save.end(), file_at(tmp.path().string())),
              at_save.end())
        << "the folder was flushed after the rename";
    EXPECT_EQ(read_image(out).image, image);
}

struct ModeCase {
    std::string name;
    bool in_memory;
    bool other_disk;
    std::string file;
};

// The saved file's permissions, whichever way it is made (renamed, copied to another disk,
// encoded again, from memory): a new file has 0666 less the umask, a replaced one keeps its
// own.
TEST(KeptPrint, TheSavedFileHasTheModeOfANewFileOrOfTheOneItReplaces) {
    const std::vector<ModeCase> cases = {{"renamed", false, false, "print.tif"},
                                         {"copied", false, true, "print.tif"},
                                         {"encoded again", false, false, "print.png"},
                                         {"from memory", true, false, "print.tif"}};
    const mode_t old_mask = ::umask(027);
    TempDir tmp;
    const Image image = random_image(64, 64, PixelFormat{ColorType::RGB, 8}, 3);
    for (const ModeCase& c : cases) {
        for (const bool replaces : {false, true}) {
            SCOPED_TRACE(c.name + (replaces ? ", replacing a file" : ", a new file"));
            fs::path out_folder = tmp.path() / "out";
            if (c.other_disk) {
                if (!fs::is_directory("/dev/shm")) {
                    continue;
                }
                out_folder = fs::path("/dev/shm") / fs::path(tmp.path()).filename();
            }
            fs::create_directories(out_folder);
            const std::string out = (out_folder / c.file).string();
            if (replaces) {
                write_file(out, "earlier");
                ::chmod(out.c_str(), 0604);
            }
            KeptPrint kept({c.in_memory ? tmp.path() / "missing" : tmp.path() / "out"});
            stream_into(kept, image, print_options());
            kept.save(out, no_progress(), never_cancelled());
            struct stat st {};
            ASSERT_EQ(::stat(out.c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 07777, replaces ? 0604u : 0640u);
            fs::remove_all(out_folder);
        }
    }
    ::umask(old_mask);
}

INSTANTIATE_TEST_SUITE_P(KeptPrint, KeptPrintSave,
                         ::testing::Values(SaveCase{"same_folder", "kept", false},
                                           SaveCase{"other_disk", "shm", false},
                                           SaveCase{"in_memory", "kept", true}),
                         [](const ::testing::TestParamInfo<SaveCase>& info) {
                             return info.param.name;
                         });

// Asks the token to stop at the first report of progress, and counts the reports.
class CancelOnFirstReport final : public Progress {
  public:
    explicit CancelOnFirstReport(CancelToken& token) : token_(token) {}
    void update(double) noexcept override {
        ++reports;
        token_.cancel();
    }
    int reports = 0;

  private:
    CancelToken& token_;
};

struct CancelCase {
    std::string name;
    bool in_memory;     // the print is held in memory (no folder had room)
    bool other_disk;    // saved on another file system (/dev/shm): a copy
    std::string file;   // the name saved
    bool stops_midway;  // a cancel while it writes stops it (a rename is done at once)
};

// A save stopped by the cancel token, whether the print is held in a file (renamed, copied
// to another disk or encoded again) or in memory: asked before, it writes nothing; asked
// while the first block of rows is written, the next block is not begun. Either way no file
// is left at the chosen name, an earlier file there stays as it was, and the print is kept
// for another try.
TEST(KeptPrint, ACancelledSaveStopsAtOnceAndLeavesTheEarlierFile) {
    const std::vector<CancelCase> cases = {
        {"renamed", false, false, "print.tif", false},
        {"copied to another disk", false, true, "print.tif", true},
        {"encoded again", false, false, "print.png", true},
        {"from memory", true, false, "print.tif", true},
        {"encoded from memory", true, false, "print.png", true},
    };
    TempDir tmp;
    // About 24 MiB: three blocks of rows or more.
    const Image image = random_image(2048, 4096, PixelFormat{ColorType::RGB, 8}, 6);
    for (const CancelCase& c : cases) {
        SCOPED_TRACE(c.name);
        fs::path out_folder = tmp.path();
        if (c.other_disk) {
            if (!fs::is_directory("/dev/shm")) {
                continue;
            }
            out_folder = fs::path("/dev/shm") / fs::path(tmp.path()).filename();
            fs::create_directories(out_folder);
        }
        KeptPrint kept({c.in_memory ? tmp.path() / "missing" : tmp.path()});
        stream_into(kept, image, print_options());
        ASSERT_EQ(kept.in_memory(), c.in_memory);
        const std::string out = (out_folder / c.file).string();
        write_file(out, "earlier");
        CancelToken cancel;
        cancel.cancel();
        EXPECT_THROW(kept.save(out, no_progress(), cancel), Cancelled);
        EXPECT_TRUE(read_file(out) == "earlier") << "the earlier file changed";
        if (c.stops_midway) {
            CancelToken later;
            CancelOnFirstReport progress(later);
            EXPECT_THROW(kept.save(out, progress, later), Cancelled);
            EXPECT_LE(progress.reports, 1);
            EXPECT_TRUE(read_file(out) == "earlier") << "the earlier file changed";
        }
        kept.save(out, no_progress(), never_cancelled());
        EXPECT_EQ(read_image(out).image, image);
        fs::remove(out);
        for (const std::string& name : names_in(out_folder)) {
            EXPECT_EQ(name.find(".tmp"), std::string::npos) << "a half-written file: " << name;
        }
        if (c.other_disk) {
            fs::remove_all(out_folder);
        }
    }
}

// Runs `check` in a child process with a private mount namespace, after `mount` has made its
// mounts there. Returns the child's complaint, "" when all was well, "skip" where no namespace
// or mount can be made.
std::string in_mount_namespace(const std::function<bool()>& mount,
                               const std::function<std::string()>& check) {
    int pipe_fds[2];
    if (::pipe(pipe_fds) != 0) {
        return "no pipe";
    }
    const pid_t child = fork();
    if (child == 0) {
        (void)::close(pipe_fds[0]);
        if (::unshare(CLONE_NEWNS) != 0 ||
            ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 || !mount()) {
            _exit(125);
        }
        const std::string complaint = check();
        (void)!::write(pipe_fds[1], complaint.data(), complaint.size());
        _exit(complaint.empty() ? 0 : 1);
    }
    (void)::close(pipe_fds[1]);
    std::string complaint;
    char buffer[512];
    for (ssize_t n; (n = ::read(pipe_fds[0], buffer, sizeof buffer)) > 0;) {
        complaint.append(buffer, static_cast<std::size_t>(n));
    }
    (void)::close(pipe_fds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 125) {
        return "skip";
    }
    if (!WIFEXITED(status) || (WEXITSTATUS(status) != 0 && complaint.empty())) {
        return "the child failed";
    }
    return complaint;
}

// The same with `mount_on` showing the folder `source` (a bind mount: the same disk and
// device number, another mount).
std::string in_bind_mount(const fs::path& source, const fs::path& mount_on,
                          const std::function<std::string()>& check) {
    return in_mount_namespace(
        [&] { return ::mount(source.c_str(), mount_on.c_str(), nullptr, MS_BIND, nullptr) == 0; },
        check);
}

class RecordedProgress final : public Progress {
  public:
    void update(double share) noexcept override { shares.push_back(share); }
    std::vector<double> shares;
};

// A TIFF saved into a bind-mounted folder: the kept print's disk has the same device number,
// but rename refuses across the mounts (EXDEV); the print is copied instead, with its
// progress, and the file holds the bytes of a direct write.
TEST(KeptPrint, ASaveIntoABindMountedFolderIsCopied) {
    TempDir tmp;
    const fs::path kept_folder = tmp.path() / "kept";
    const fs::path source = tmp.path() / "shared";
    const fs::path mounted = tmp.path() / "mounted";
    for (const fs::path& f : {kept_folder, source, mounted}) {
        fs::create_directories(f);
    }
    // About 12 MiB: two blocks of the copy.
    const Image image = random_image(2048, 2048, PixelFormat{ColorType::RGB, 8}, 8);
    const std::string direct = tmp.file("direct.tif");
    write_image(direct, image, print_options());
    const std::string complaint = in_bind_mount(source, mounted, [&]() -> std::string {
        KeptPrint kept({kept_folder});
        stream_into(kept, image, print_options());
        if (kept.in_memory()) {
            return "the print was not kept in a file";
        }
        const std::string out = (mounted / "print.tif").string();
        RecordedProgress progress;
        try {
            kept.save(out, progress, never_cancelled());
        } catch (const Error& e) {
            return e.what();
        }
        if (read_file(out) != read_file(direct)) {
            return "the saved bytes differ from a direct write";
        }
        if (progress.shares.size() < 2 || progress.shares.back() != 1.0) {
            return "the copy reported " + std::to_string(progress.shares.size()) + " shares";
        }
        return "";
    });
    if (complaint == "skip") {
        GTEST_SKIP() << "no private mount namespace here";
    }
    EXPECT_EQ(complaint, "");
    EXPECT_EQ(names_in(source), std::vector<std::string>{"print.tif"});
    EXPECT_EQ(names_in(kept_folder), std::vector<std::string>{});
}

// Takes every free block of the file system of `folder` with one file.
bool fill_disk_of(const fs::path& folder) {
    const int fd = ::open((folder / "filler").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        return false;
    }
    for (off_t chunk = off_t{1} << 30; chunk >= 4096; chunk /= 2) {
        struct stat st {};
        while (::fstat(fd, &st) == 0 && ::posix_fallocate(fd, st.st_size, chunk) == 0) {
        }
    }
    return ::close(fd) == 0;
}

// The output folder's disk fills while the print is written into it (a small ext4 file system
// on a loop device in a private mount namespace, filled by another file meanwhile): the print
// makes way for the per-user folder on another disk, is made again there, and saves as a
// direct write does; nothing of it stays on the full disk.
TEST(KeptPrint, AFolderWhoseDiskFillsMakesWayForTheDataFolder) {
    TempDir tmp;
    const fs::path disk = tmp.path() / "disk.img";
    const fs::path out = tmp.path() / "out";
    const fs::path data = tmp.path() / "data";
    fs::create_directories(out);
    fs::create_directories(data);
    {
        // Room for the print and the margin that a kept print leaves beside it.
        const int fd = ::open(disk.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::ftruncate(fd, off_t{320} << 20), 0);
        ::close(fd);
    }
    if (std::system(("mkfs.ext4 -q -F -m 0 " + disk.string() + " >/dev/null 2>&1").c_str()) != 0) {
        GTEST_SKIP() << "no mkfs.ext4";
    }
    const Image image = random_image(1024, 1024, PixelFormat{ColorType::RGB, 8}, 12);
    const std::string direct = tmp.file("direct.tif");
    write_image(direct, image, print_options());
    const std::string complaint = in_mount_namespace(
        [&] {
            return std::system(
                       ("mount -o loop " + disk.string() + " " + out.string() + " >/dev/null 2>&1")
                           .c_str()) == 0;
        },
        [&]() -> std::string {
            KeptPrint kept({out, data});
            std::unique_ptr<ImageWriter> w =
                kept.open(image.width(), image.height(), image.format(), print_options());
            if (fs::path(kept.temporary_path()).parent_path() != out) {
                return "the print did not go to the output folder first";
            }
            try {
                w->write_rows(image.row(0), 64, image.row_bytes());
                if (!fill_disk_of(out)) {
                    return "the disk could not be filled";
                }
                for (std::size_t y = 64; y < image.height(); y += 64) {
                    w->write_rows(image.row(y), 64, image.row_bytes());
                }
                w->finish();
                return "the print fitted on the full disk";
            } catch (const TemporaryPrintFull& full) {
                w.reset();
                if (full.folder() != out) {
                    return std::string("the failure names ") + full.what();
                }
                if (!kept.fall_back(full) || kept.place() != data) {
                    return "no fall back to the data folder";
                }
            }
            stream_into(kept, image, print_options());
            if (fs::path(kept.temporary_path()).parent_path() != data) {
                return "the print was made again elsewhere than in the data folder";
            }
            const std::string saved = (data / "print.tif").string();
            kept.save(saved, no_progress(), never_cancelled());
            if (read_file(saved) != read_file(direct)) {
                return "the saved bytes differ from a direct write";
            }
            std::vector<std::string> left = names_in(out);
            left.erase(std::remove(left.begin(), left.end(), "lost+found"), left.end());
            if (left != std::vector<std::string>{"filler"}) {
                return "left on the full disk: " + left.back();
            }
            return "";
        });
    if (complaint == "skip") {
        GTEST_SKIP() << "no private mount namespace or loop device here";
    }
    EXPECT_EQ(complaint, "");
}

class FreeMemory {
  public:
    std::uint64_t bytes = std::uint64_t{1} << 40;
    std::function<std::uint64_t()> reader() {
        return [this] { return bytes; };
    }
};

// The disk of the kept print fills while it is written (a file size limit: every write past
// it fails): the writer says so with the folder and the sizes, and the print falls back to
// the next folder, then to the memory while it fits there; a run again into that place keeps
// the whole print, which saves as a direct write does.
TEST(KeptPrint, APrintThatDoesNotFitFallsBackToTheNextFolderThenTheMemory) {
    TempDir tmp;
    const fs::path first = tmp.path() / "out";
    const fs::path second = tmp.path() / "data";
    fs::create_directories(first);
    fs::create_directories(second);
    const Image image = random_image(512, 512, PixelFormat{ColorType::RGB, 8}, 9);
    const std::string direct = tmp.file("direct.tif");
    write_image(direct, image, print_options());
    FreeMemory memory;
    KeptPrint kept({first, second}, memory.reader());
    std::vector<std::string> places;
    {
        const FileSizeLimit full_disk(64 * 1024);
        for (int run = 0; run < 3; ++run) {
            try {
                stream_into(kept, image, print_options());
                places.push_back(kept.in_memory() ? "memory" : "file");
                break;
            } catch (const TemporaryPrintFull& full) {
                places.push_back(full.folder().filename().string());
                EXPECT_EQ(std::string(full.what())
                              .rfind("There is no room for the print's "
                                     "temporary copy in \"" +
                                         full.folder().string() + "\" (",
                                     0),
                          0u)
                    << full.what();
                EXPECT_NE(std::string(full.what()).find(" needed, "), std::string::npos);
                ASSERT_TRUE(kept.fall_back(full));
            }
        }
    }
    EXPECT_EQ(places, (std::vector<std::string>{"out", "data", "memory"}));
    EXPECT_EQ(names_in(first), std::vector<std::string>{});
    EXPECT_EQ(names_in(second), std::vector<std::string>{});
    const std::string out = tmp.file("print.tif");
    kept.save(out, no_progress(), never_cancelled());
    EXPECT_TRUE(read_file(out) == read_file(direct));

    // Without the memory for it, nothing is left to hold the print.
    memory.bytes = 1000;
    KeptPrint nowhere({first}, memory.reader());
    const FileSizeLimit full_disk(64 * 1024);
    try {
        stream_into(nowhere, image, print_options());
        ADD_FAILURE() << "the print fitted";
    } catch (const TemporaryPrintFull& full) {
        EXPECT_FALSE(nowhere.fall_back(full));
    }
}

// A save on the kept print's own disk (a rename) gives the print the mode of a new file (0666
// less the umask the program started with), or keeps the mode of the file it replaces.
TEST(KeptPrint, ASaveOnItsOwnDiskGivesTheModeOfANewFileOrKeepsTheReplacedOne) {
    TempDir tmp;
    const Image image = random_image(8, 8, PixelFormat{ColorType::RGB, 8}, 7);
    const std::string out = tmp.file("print.tif");
    for (const mode_t earlier : {mode_t{0}, mode_t{0640}}) {
        if (earlier != 0) {
            write_file(out, "earlier");
            ASSERT_EQ(::chmod(out.c_str(), earlier), 0);
        }
        KeptPrint kept({tmp.path()});
        stream_into(kept, image, print_options());
        ASSERT_FALSE(kept.in_memory());
        kept.save(out, no_progress(), never_cancelled());
        struct stat st {};
        ASSERT_EQ(::stat(out.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, earlier != 0 ? earlier : 0666 & ~process_umask());
        fs::remove(out);
    }
}

}  // namespace
}  // namespace trelmo::test
