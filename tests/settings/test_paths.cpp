// The remembered-folders file: reading it into the record, and writing the record back.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "base/error.h"
#include "settings/paths.h"
#include "support/test_support.h"

namespace trelmo {
namespace {

namespace fs = std::filesystem;

// The two folders in the order of the default record, so a case can be written as {"/j", "/o"}.
// Left out, a member is the empty path, which is what default_paths() holds for both names.
struct Expected {
    fs::path jobpath;
    fs::path outpath;
};

// Checks names and order as well as paths. The size is asserted first, because indexing p[0] and
// p[1] of a shorter record would be undefined; a failed ASSERT leaves this helper only, and the
// calling test goes on. `what` labels the failure, since the table tests call this from one line
// for many cases.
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

// The empty path and "." share one text, so the text form does not tell them apart: an empty path
// saved as "." is read back as fs::path("."), as the "a dot" case below expects.
TEST(Paths, TheTextFormOfTheEmptyPathIsADot) {
    EXPECT_EQ(path_text(fs::path()), ".");
    EXPECT_EQ(path_text(fs::path(".")), ".");
    EXPECT_EQ(path_text(fs::path("/home/u/jobs")), "/home/u/jobs");
    EXPECT_EQ(path_text(fs::path("relative/prints")), "relative/prints");
}

// Setting a known name replaces its path in place, while an unknown name is appended at the end.
// Asking for an unknown name throws instead of giving an empty path, which would look like a
// default.
TEST(Paths, PathOfAndSetPath) {
    Paths p = default_paths();
    set_path(p, "outpath", "/prints");
    EXPECT_EQ(path_of(p, "outpath"), fs::path("/prints"));
    EXPECT_EQ(path_of(p, "jobpath"), fs::path());
    EXPECT_EQ(p.size(), 2u);
    set_path(p, "extra", "/x");
    ASSERT_EQ(p.size(), 3u);
    EXPECT_EQ(p[2].name, "extra");
    EXPECT_THROW(path_of(p, "nothing"), Error);
}

// A missing file is no error: the defaults come back unchanged. The second save goes over the
// first, so the file must hold CR LF ends alone, with no line of the LF version left.
TEST(OpenPaths, NoFileGivesTheDefaultsAndStartUpWritesTwoDots) {
    test::TempDir dir;
    const fs::path file = dir.path() / "Trelmo_paths.txt";
    const Paths p = openpaths(default_paths(), file);
    expect_paths(p, {}, "no file");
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
    // Each row is one rule of the reader. A value ends at the second mark, so "/a/b?c" gives
    // "/a/b", and is then trimmed at its ends only, so "/my jobs" keeps its inner blank. Names are
    // matched with their case, so "Jobpath" does not replace "/y". The last line of a name wins
    // even when its value is empty, which is why "jobpath?" after "jobpath?/jobs" gives the empty
    // path.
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
        // A new folder for each case, so that no file of the case before can be read by mistake.
        test::TempDir dir;
        const fs::path file = dir.path() / "Trelmo_paths.txt";
        test::write_file(file.string(), c.bytes);
        expect_paths(openpaths(default_paths(), file), c.expected, c.what);
    }
}

TEST(OpenPaths, AValueNamingAFileGivesItsFolderOnReadingAndWriting) {
    test::TempDir dir;
    const fs::path image = dir.path() / "print.tif";
    test::write_file(image.string(), "image");
    const fs::path file = dir.path() / "Trelmo_paths.txt";
    // The blanks around the path must be trimmed before it is looked up; with them it would name
    // no existing file, and the value would not be turned into the folder.
    test::write_file(file.string(), "outpath? " + image.string() + " \n");
    Paths p = openpaths(default_paths(), file);
    expect_paths(p, {"", dir.path()}, "read");

    // A default naming a file gives its folder too, and so does a record entry on writing.
    Paths files = default_paths();
    set_path(files, "jobpath", image);
    // Without the file openpaths falls back on the defaults it was given, so the folder expected
    // next comes from the default entry and not from a line read.
    fs::remove(file);
    expect_paths(openpaths(files, file), {dir.path(), ""}, "default");
    // `files` still names the image, since openpaths returned its result as a separate record. The
    // folder in the written text is therefore worked out by savepaths itself.
    savepaths(files, file, LineEnd::LF);
    EXPECT_EQ(test::read_file(file.string()), "jobpath?" + dir.path().string() + "\noutpath?.\n");
}

TEST(OpenPaths, TheResultFollowsTheNamesAndOrderOfTheDefaults) {
    test::TempDir dir;
    const fs::path file = dir.path() / "Trelmo_paths.txt";
    test::write_file(file.string(), "outpath?/o\njobpath?/j\nthird?/t\n");
    // The defaults decide which entries exist: "outpath" comes first although jobpath is the first
    // default elsewhere, "third" is in the file but not added, and "fourth" has no line and keeps
    // "/d4".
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
    // Of the two outpath lines the later wins and is cut at its second mark, giving /o2. The empty
    // jobpath is written as a dot, and the note and the unknown name are gone, as only the
    // record's entries are written.
    savepaths(openpaths(default_paths(), file), file, LineEnd::LF);
    EXPECT_EQ(test::read_file(file.string()), "jobpath?.\noutpath?/o2\n");
}

// openpaths refuses `file` with the error that names it and `reason`.
void expect_unreadable(const fs::path& file, const std::string& reason) {
    try {
        openpaths(default_paths(), file);
        ADD_FAILURE() << "no error";
    } catch (const Error& e) {
        // The whole message is compared, so the quotes around the path and the closing full stop
        // are part of what is expected.
        EXPECT_EQ(std::string(e.what()), "Cannot read \"" + file.string() + "\": " + reason + ".");
    }
}

// Only a regular file of at most 1 MB is read: a FIFO or a device in its place, or a file
// grown far beyond two lines, is an error like a file that cannot be read.
TEST(OpenPaths, AFileThatIsNoRegularFileOrOverAMegabyteIsAnError) {
    test::TempDir dir;
    const std::string good = "jobpath?/j\noutpath?/o\n";
    // 2^20 = 1048576 bytes, the limit itself. The filler has no mark and no line end, so after
    // `good` it is one line that names nothing and is passed over.
    const std::string filler(std::size_t{1} << 20, '#');
    struct Case {
        std::string reason;
        std::function<void(const fs::path&)> make;
    };
    // Opening a FIFO that has no writer would block, and /dev/zero never ends, so the kind of file
    // has to be checked before reading. The device is reached through a link, so the check must
    // look at the link's target. `good` is 22 bytes, which puts the third file 22 bytes over the
    // limit.
    const std::vector<Case> cases = {
        {"not a regular file", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }},
        {"not a regular file", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); }},
        {"the file is larger than 1 MB",
         [&](const fs::path& p) { test::write_file(p.string(), good + filler); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        // Each case needs an unused path: mkfifo and create_symlink fail where something already
        // exists.
        test::TempDir each;
        const fs::path file = each.path() / "Trelmo_paths.txt";
        c.make(file);
        expect_unreadable(file, c.reason);
    }
    // A file of exactly 1 MB is read.
    const fs::path file = dir.path() / "Trelmo_paths.txt";
    // The 22 bytes of `good` replace the first 22 of the filler, so the total is 1048576 and the
    // limit is shown to be inclusive.
    test::write_file(file.string(), good + filler.substr(good.size()));
    expect_paths(openpaths(default_paths(), file), {"/j", "/o"}, "1 MB");
}

// Only a missing file means the defaults: a file that is there but cannot be read is an
// error that names the file and the system's reason, and the file is left as it is.
TEST(OpenPaths, AFileThatExistsButCannotBeReadIsAnError) {
    // Root passes the permission bits, so the "Permission denied" case can only arise for an
    // ordinary user.
    TRELMO_RUN_UNPRIVILEGED();
    struct Case {
        std::string reason;
        std::function<void(const fs::path&)> make;
    };
    std::vector<Case> cases = {
        {"Is a directory", [](const fs::path& p) { fs::create_directory(p); }},
        // /proc/self/mem is a regular file whose first page no one can read.
        {"Input/output error", [](const fs::path& p) { fs::create_symlink("/proc/self/mem", p); }},
        {"Permission denied",
         [](const fs::path& p) {
             test::write_file(p.string(), "jobpath?/j\n");
             // Done after the write, since the file could not be opened for writing once its
             // permissions are gone.
             fs::permissions(p, fs::perms::none);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        test::TempDir dir;
        const fs::path file = dir.path() / "Trelmo_paths.txt";
        c.make(file);
        expect_unreadable(file, c.reason);
        // symlink_status looks at the entry itself, so in the link case it is the link that must
        // still be there, not its target.
        EXPECT_TRUE(fs::exists(fs::symlink_status(file)));
    }
}

TEST(SavePaths, WritesEveryEntryInOrderAndReplacesTheFile) {
    test::TempDir dir;
    const fs::path file = dir.path() / "Trelmo_paths.txt";
    // Longer than the new text, so a write that did not drop the old content would leave a tail of
    // x's behind.
    test::write_file(file.string(), std::string(3000, 'x'));
    Paths p = default_paths();
    set_path(p, "jobpath", "/home/u/jobs");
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
    // Given with forward slashes on every platform. Windows takes them as separators and writes
    // backslashes; elsewhere the text stays as it is.
    set_path(p, "jobpath", "C:/Users/u/jobs");
    savepaths(p, file, LineEnd::CRLF);
#ifdef _WIN32
    EXPECT_EQ(test::read_file(file.string()), "jobpath?C:\\Users\\u\\jobs\r\noutpath?.\r\n");
#else
    EXPECT_EQ(test::read_file(file.string()), "jobpath?C:/Users/u/jobs\r\noutpath?.\r\n");
#endif
}

TEST(SavePaths, AFailedWriteIsAnErrorAndKeepsTheOldFile) {
    TRELMO_RUN_UNPRIVILEGED();
    test::TempDir dir;
    // savepaths does not make a missing folder, unlike save_workshop_state.
    EXPECT_THROW(savepaths(default_paths(), dir.path() / "missing" / "Trelmo_paths.txt"), Error);
    const fs::path folder = dir.path() / "locked";
    fs::create_directory(folder);
    const fs::path file = folder / "Trelmo_paths.txt";
    test::write_file(file.string(), "jobpath?/j\noutpath?/o\n");
    // The folder can be listed and entered but takes no new or renamed entries. The old file keeps
    // its own permissions, so overwriting it in place would succeed; the expected error rests on
    // the save needing to change the folder. The old file can still be read for the last check.
    fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_THROW(savepaths(default_paths(), file), Error);
    EXPECT_EQ(test::read_file(file.string()), "jobpath?/j\noutpath?/o\n");
}

}  // namespace
}  // namespace trelmo
