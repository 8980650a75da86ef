// The remembered-folders file: reading it into the record, and writing the record back.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "Utilities/paths/paths.h"
#include "base/error.h"
#include "support/test_support.h"

namespace trelmo {
namespace {

namespace fs = std::filesystem;

// The folders expected for the two default names. An empty path means that neither the file nor
// the defaults gave a folder, so {} stands for the untouched defaults.
struct Expected {
    fs::path jobpath;
    fs::path outpath;
};

// The size is asserted before the entries are indexed. A failed assertion leaves only this helper
// and the calling test goes on, so `what` tells which case it was.
void expect_paths(const Paths& p, const Expected& e, const std::string& what) {
    ASSERT_EQ(p.size(), 2u) << what;
    EXPECT_EQ(p[0].name, "jobpath") << what;
    EXPECT_EQ(p[0].path, e.jobpath) << what;
    EXPECT_EQ(p[1].name, "outpath") << what;
    EXPECT_EQ(p[1].path, e.outpath) << what;
}

TEST(Paths, DefaultsAreTheTwoEntriesWithTheEmptyPath) {
    expect_paths(default_paths(), {}, "defaults");
}

TEST(Paths, PathOfAndSetPath) {
    Paths p = default_paths();
    // A name that exists has its path replaced, so the record still has two entries afterwards.
    set_path(p, "outpath", "/prints");
    EXPECT_EQ(path_of(p, "outpath"), fs::path("/prints"));
    EXPECT_EQ(path_of(p, "jobpath"), fs::path());
    EXPECT_EQ(p.size(), 2u);
    // A new name is added at the end. Setting may therefore extend the record, while asking for an
    // unknown name throws.
    set_path(p, "extra", "/x");
    ASSERT_EQ(p.size(), 3u);
    EXPECT_EQ(p[2].name, "extra");
    EXPECT_THROW(path_of(p, "nothing"), Error);
}

TEST(OpenPaths, NoFileGivesTheDefaultsAndStartUpWritesTwoDots) {
    test::TempDir dir;
    const fs::path file = dir.path() / "Trelmo_paths.txt";
    const Paths p = openpaths(default_paths(), file);
    expect_paths(p, {}, "no file");
    // An empty path is written as a dot. Reading that file back gives "." and not the empty path,
    // so the record of a first start differs from that of the next.
    savepaths(p, file, LineEnd::LF);
    EXPECT_EQ(test::read_file(file.string()), "jobpath?.\noutpath?.\n");
    savepaths(p, file, LineEnd::CRLF);
    EXPECT_EQ(test::read_file(file.string()), "jobpath?.\r\noutpath?.\r\n");
}

struct ReadCase {
    const char* what;
    std::string bytes;
    Expected expected;
};

TEST(OpenPaths, LinesGiveTheFoldersOfTheirNames) {
    // The name is what stands before the first "?", and the value runs to the next "?" or the line
    // end, so "jobpath?/a/b?c" gives /a/b. Blanks and tabs around both are dropped, but those
    // inside a folder name stay. Lines without a mark or with an unknown name are skipped, and
    // "Jobpath" is unknown because case counts. The last line for a name wins, even if its value
    // is empty. LF, CR and CR LF all end a line.
    const std::vector<ReadCase> cases = {
        {"both lines", "jobpath?/jobs\noutpath?/prints\n", {"/jobs", "/prints"}},
        {"blanks around the mark", "  jobpath  ?  /my jobs  \n", {"/my jobs", ""}},
        {"tabs and a CR", "\tjobpath\t?\t/jobs\t\r\n", {"/jobs", ""}},
        {"a second mark", "jobpath?/a/b?c\noutpath?/o??\n", {"/a/b", "/o"}},
        {"unknown names", "other?/x\njobpath?/y\nJobpath?/z\n", {"/y", ""}},
        {"repeated names", "outpath?/first\noutpath?/second\n", {"", "/second"}},
        {"an empty value", "jobpath?/jobs\njobpath?\n", {"", ""}},
        {"a dot", "jobpath?.\noutpath?.\n", {".", "."}},
        {"lines without a mark", "jobpath /jobs\n\nnonsense\noutpath?/o\n", {"", "/o"}},
        {"blank lines", "\n\n\njobpath?/j\n\n\n", {"/j", ""}},
        {"CR line ends", "jobpath?/j\routpath?/o\r", {"/j", "/o"}},
        {"CR LF line ends", "jobpath?/j\r\noutpath?/o\r\n", {"/j", "/o"}},
        {"no line end at the end", "outpath?/o", {"", "/o"}},
        {"a folder that does not exist", "jobpath?/no/such/folder\n", {"/no/such/folder", ""}},
        {"an empty file", "", {"", ""}},
    };
    for (const ReadCase& c : cases) {
        // Each case gets its own folder, so no file of an earlier case can be read by mistake.
        test::TempDir dir;
        const fs::path file = dir.path() / "Trelmo_paths.txt";
        test::write_file(file.string(), c.bytes);
        expect_paths(openpaths(default_paths(), file), c.expected, c.what);
    }
}

TEST(OpenPaths, AValueNamingAFileGivesItsFolderOnReadingAndWriting) {
    test::TempDir dir;
    const fs::path image = dir.path() / "print.tif";
    // The file has to exist for its folder to be taken. A path that names nothing on disk is kept
    // as it stands, as the case of the missing folder above shows.
    test::write_file(image.string(), "image");
    const fs::path file = dir.path() / "Trelmo_paths.txt";
    // The blanks around the value must go before the path is looked up, or it would not name the
    // image.
    test::write_file(file.string(), "outpath? " + image.string() + " \n");
    Paths p = openpaths(default_paths(), file);
    expect_paths(p, {"", dir.path()}, "read");

    // A default naming a file gives its folder too, and so does a record entry on writing.
    Paths files = default_paths();
    set_path(files, "jobpath", image);
    // With the paths file gone, the result can come only from the defaults.
    fs::remove(file);
    expect_paths(openpaths(files, file), {dir.path(), ""}, "default");
    savepaths(files, file, LineEnd::LF);
    EXPECT_EQ(test::read_file(file.string()), "jobpath?" + dir.path().string() + "\noutpath?.\n");
}

TEST(OpenPaths, TheResultFollowsTheNamesAndOrderOfTheDefaults) {
    test::TempDir dir;
    const fs::path file = dir.path() / "Trelmo_paths.txt";
    test::write_file(file.string(), "outpath?/o\njobpath?/j\nthird?/t\n");
    // The defaults fix both names and order. Here outpath takes its folder from the file and
    // "fourth", which the file lacks, keeps /d4, while jobpath and "third" are dropped because
    // they are not in the defaults.
    const Paths files = {{"outpath", "/default-out"}, {"fourth", "/d4"}};
    const Paths p = openpaths(files, file);
    ASSERT_EQ(p.size(), 2u);
    EXPECT_EQ(p[0].name, "outpath");
    EXPECT_EQ(p[0].path, fs::path("/o"));
    EXPECT_EQ(p[1].name, "fourth");
    EXPECT_EQ(p[1].path, fs::path("/d4"));
}

TEST(OpenPaths, AMessyFileIsBroughtToTheTwoLineFormByTheStartUpWrite) {
    test::TempDir dir;
    const fs::path file = dir.path() / "Trelmo_paths.txt";
    test::write_file(file.string(),
                     "\nnote\nother?/x\n outpath ? /o1 \noutpath?/o2?old\njobpath?\n");
    // For outpath, /o1 gives way to the later line, which is cut at its second mark to /o2. The
    // empty jobpath is written as a dot, and the note and the unknown name disappear.
    savepaths(openpaths(default_paths(), file), file, LineEnd::LF);
    EXPECT_EQ(test::read_file(file.string()), "jobpath?.\noutpath?/o2\n");
}

// Only a regular file of at most 1 MB is read: a FIFO or a device in its place, or a file
// grown far beyond two lines, is passed over like an unreadable file.
TEST(OpenPaths, AFileThatIsNoRegularFileOrOverAMegabyteLeavesTheDefaults) {
    test::TempDir dir;
    const fs::path fifo = dir.path() / "fifo.txt";
    // Opening a FIFO for reading normally waits for a writer, and none comes here, so a reader
    // that did not check the file type first could hang this test.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    expect_paths(openpaths(default_paths(), fifo), {}, "a FIFO");
    const fs::path zero = dir.path() / "zero.txt";
    // The name is a link, so the check has to look at what it points to. Reading /dev/zero would
    // give no end of bytes.
    fs::create_symlink("/dev/zero", zero);
    expect_paths(openpaths(default_paths(), zero), {}, "a device");

    const fs::path file = dir.path() / "Trelmo_paths.txt";
    const std::string good = "jobpath?/j\noutpath?/o\n";
    // The filler is 1048576 bytes without a "?", so it adds no entry of its own.
    const std::string filler(std::size_t{1} << 20, '#');
    // The filler is shortened by the 22 bytes of the two good lines, which makes the file exactly
    // 1048576 bytes: the limit itself is still read.
    test::write_file(file.string(), good + filler.substr(good.size()));
    expect_paths(openpaths(default_paths(), file), {"/j", "/o"}, "1 MB");
    // Now the file is 22 bytes over. Its good lines come first, yet they must not count: the file
    // is passed over whole, not read up to the limit.
    test::write_file(file.string(), good + filler);
    expect_paths(openpaths(default_paths(), file), {}, "over 1 MB");
}

TEST(OpenPaths, AFileThatCannotBeReadLeavesTheDefaults) {
    test::TempDir dir;
    // A folder where the file should be.
    const fs::path folder = dir.path() / "Trelmo_paths.txt";
    fs::create_directory(folder);
    expect_paths(openpaths(default_paths(), folder), {}, "a folder");
    // The check stands here and not at the top, so that the folder case above still runs as root.
    if (::geteuid() == 0) {
        GTEST_SKIP() << "file permissions do not stop root";
    }
    const fs::path locked = dir.path() / "locked.txt";
    test::write_file(locked.string(), "jobpath?/j\n");
    fs::permissions(locked, fs::perms::none);
    expect_paths(openpaths(default_paths(), locked), {}, "unreadable");
}

TEST(SavePaths, WritesEveryEntryInOrderAndReplacesTheFile) {
    test::TempDir dir;
    const fs::path file = dir.path() / "Trelmo_paths.txt";
    // The old content is longer than the new, so any of it left behind would show.
    test::write_file(file.string(), std::string(3000, 'x'));
    Paths p = default_paths();
    set_path(p, "jobpath", "/home/u/jobs");
    // A relative folder is written as given and is not made absolute.
    set_path(p, "outpath", "relative/prints");
    savepaths(p, file, LineEnd::LF);
    EXPECT_EQ(test::read_file(file.string()), "jobpath?/home/u/jobs\noutpath?relative/prints\n");
    // What was written reads back as the same record.
    expect_paths(openpaths(default_paths(), file), {"/home/u/jobs", "relative/prints"}, "back");
    // Nothing else is left in the folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

TEST(SavePaths, WritesNativeSeparators) {
    test::TempDir dir;
    const fs::path file = dir.path() / "Trelmo_paths.txt";
    Paths p = default_paths();
    set_path(p, "jobpath", "C:/Users/u/jobs");
    // The line end is given outright, so only the separators differ between the two platforms
    // below.
    savepaths(p, file, LineEnd::CRLF);
#ifdef _WIN32
    EXPECT_EQ(test::read_file(file.string()), "jobpath?C:\\Users\\u\\jobs\r\noutpath?.\r\n");
#else
    EXPECT_EQ(test::read_file(file.string()), "jobpath?C:/Users/u/jobs\r\noutpath?.\r\n");
#endif
}

TEST(SavePaths, AFailedWriteIsAnErrorAndKeepsTheOldFile) {
    test::TempDir dir;
    // A missing parent folder is an error and is not created.
    EXPECT_THROW(savepaths(default_paths(), dir.path() / "missing" / "Trelmo_paths.txt"), Error);
    if (::geteuid() == 0) {
        GTEST_SKIP() << "a read-only folder does not stop root";
    }
    const fs::path folder = dir.path() / "locked";
    fs::create_directory(folder);
    const fs::path file = folder / "Trelmo_paths.txt";
    test::write_file(file.string(), "jobpath?/j\noutpath?/o\n");
    // The folder is locked after the old file is written. As the file itself stays writable, the
    // error shows that saving needs to make a new entry in the folder, which is how the old
    // content survives a failure.
    fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_THROW(savepaths(default_paths(), file), Error);
    EXPECT_EQ(test::read_file(file.string()), "jobpath?/j\noutpath?/o\n");
}

}  // namespace
}  // namespace trelmo
