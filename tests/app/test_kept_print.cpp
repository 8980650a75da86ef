// The print kept aside between its computing and the save: its temporary file (where it may
// go, its lock, the clean-up of stale ones, the removal at an end signal) and the saves made
// from it, which give the bytes of a direct write whichever way they go.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>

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

INSTANTIATE_TEST_SUITE_P(KeptPrint, KeptPrintSave,
                         ::testing::Values(SaveCase{"same_folder", "kept", false},
                                           SaveCase{"other_disk", "shm", false},
                                           SaveCase{"in_memory", "kept", true}),
                         [](const ::testing::TestParamInfo<SaveCase>& info) {
                             return info.param.name;
                         });

// A save stopped by the cancel token leaves no file at the chosen name, and an earlier file
// there as it was; the print is kept for another try.
TEST(KeptPrint, ACancelledSaveLeavesTheEarlierFile) {
    TempDir tmp;
    const Image image = random_image(64, 300, PixelFormat{ColorType::RGB, 8}, 6);
    KeptPrint kept({tmp.path()});
    stream_into(kept, image, print_options());
    const std::string out = tmp.file("print.png");
    write_file(out, "earlier");
    CancelToken cancel;
    cancel.cancel();
    EXPECT_THROW(kept.save(out, no_progress(), cancel), Cancelled);
    EXPECT_EQ(read_file(out), "earlier");
    kept.save(out, no_progress(), never_cancelled());
    EXPECT_EQ(read_image(out).image, image);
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
