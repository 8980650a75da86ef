// Atomic file writing: readers see the old content or the whole new one, a failure leaves
// the earlier file as it was, and no temporary file stays behind.
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>

#include "base/atomic_file.h"
#include "base/error.h"
#include "support/test_support.h"

namespace trelmo {
namespace {

namespace fs = std::filesystem;

using test::error_of;
using test::names_in;

TEST(AtomicFile, WritesANewFileAndReplacesAnOldOne) {
    test::TempDir dir;
    const std::string path = dir.file("job.txt");
    write_file_atomically(path, "first\n");
    EXPECT_EQ(test::read_file(path), "first\n");
    write_file_atomically(path, "second, longer\n");
    EXPECT_EQ(test::read_file(path), "second, longer\n");
    // Empty content must still replace the file: a writer that skipped the write or the commit for
    // zero bytes would leave the second text.
    write_file_atomically(path, "");
    EXPECT_EQ(test::read_file(path), "");
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"job.txt"});
}

TEST(AtomicFile, TemporaryFileSitsBesideTheTargetUntilCommitted) {
    test::TempDir dir;
    const std::string path = dir.file("print.tif");
    write_file_atomically(path, "old");
    AtomicFile file(path);
    const fs::path temp = file.temp_path();
    // The temporary file has to be in the target's own folder, since a rename replaces a file in
    // one step only within one file system.
    EXPECT_EQ(temp.parent_path(), dir.path());
    const std::string name = temp.filename().string();
    // The XXXXXX part differs from run to run, so only the length is compared here: 1 + 9 + 1 + 6
    // + 4 = 21 characters for print.tif. The fixed parts are checked next.
    ASSERT_EQ(name.size(), std::string(".print.tif.XXXXXX.tmp").size()) << name;
    EXPECT_EQ(name.rfind(".print.tif.", 0), 0u) << name;
    EXPECT_EQ(name.substr(name.size() - 4), ".tmp") << name;
    file.write("new content");
    EXPECT_EQ(test::read_file(path), "old");  // nothing shows before the commit
    file.commit();
    EXPECT_EQ(test::read_file(path), "new content");
    EXPECT_FALSE(fs::exists(temp));
}

// A name as long as the file system allows (255 bytes) is a name the user may choose; the
// temporary file beside it carries a shortened copy of it, never split inside a character.
TEST(AtomicFile, TheLongestNameAFolderAllowsCanBeWritten) {
    test::TempDir dir;
    std::string two_byte_letters;
    for (int i = 0; i < 125; ++i) {
        two_byte_letters += "\xC3\xA9";  // e acute in UTF-8
    }
    // The temporary name adds 12 bytes: a dot before the name and 11 after it. So 243 bytes is the
    // longest name that fits whole (243 + 12 = 255), and the two names of 255 bytes must be cut.
    for (const std::string& name :
         {std::string(251, 'p') + ".tif", two_byte_letters + "e.tif", std::string(243, 'q')}) {
        SCOPED_TRACE(name.size());
        ASSERT_LE(name.size(), 255u);
        const std::string path = dir.file(name);
        {
            AtomicFile file(path);
            const std::string temp = fs::path(file.temp_path()).filename().string();
            EXPECT_LE(temp.size(), 255u);
            EXPECT_EQ(temp.front(), '.');
            EXPECT_EQ(temp.substr(temp.size() - 4), ".tmp");
            // The cut name before ".XXXXXX.tmp" ends on a whole character.
            const std::string carried = temp.substr(1, temp.size() - 12);
            EXPECT_EQ(name.rfind(carried, 0), 0u);
            // UTF-8 continuation bytes have the form 10xxxxxx, so the first byte left out must not
            // be one. In the two-byte name, a cut at 243 would leave out byte 243, the second half
            // of a letter, so it has to fall earlier. For a name carried whole, the index equals
            // the size and reads the terminating null.
            EXPECT_NE(static_cast<unsigned char>(name[carried.size()]) & 0xC0, 0x80u);
            file.write("long name");
            file.commit();
        }
        EXPECT_EQ(test::read_file(path), "long name");
    }
    EXPECT_EQ(names_in(dir.path()).size(), 3u);
}

TEST(AtomicFile, AbandonedWriteLeavesTheTargetAndRemovesTheTemporaryFile) {
    test::TempDir dir;
    const std::string path = dir.file("paths.txt");
    write_file_atomically(path, "kept");
    {
        // The inner block ends without a commit, so the destructor has to drop the temporary file
        // before the checks below.
        AtomicFile file(path);
        file.write("half of somethi");
    }
    EXPECT_EQ(test::read_file(path), "kept");
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"paths.txt"});
}

// A long write (its writeback and background flushes under way) commits every byte in
// order, and one abandoned midway, or closed by its writer, leaves nothing behind.
TEST(AtomicFile, LongWritesCommitEveryByteAndAbandonedOnesLeaveNothing) {
    test::TempDir dir;
    const std::string path = dir.file("print.tif");
    std::string block(1 << 20, '\0');
    // Marks each 4096-byte page with its block number and its page number in the block, so a lost,
    // repeated or swapped page shows up in the comparison. Page 5 of block 3 begins with the bytes
    // 3 and 5.
    const auto fill = [&](std::size_t i) {
        for (std::size_t k = 0; k < block.size(); k += 4096) {
            block[k] = static_cast<char>(i);
            block[k + 1] = static_cast<char>(k >> 12);
        }
    };
    {
        AtomicFile file(path);
        for (std::size_t i = 0; i < 48; ++i) {
            fill(i);
            file.write(block);
        }
        file.commit();
    }
    const std::string got = test::read_file(path);
    ASSERT_EQ(got.size(), 48u << 20);
    for (std::size_t i = 0; i < 48; ++i) {
        // The same block is filled again as the expected content, which avoids holding a second
        // copy of all 48 MiB.
        fill(i);
        ASSERT_EQ(got.compare(i << 20, block.size(), block), 0) << "block " << i;
    }
    {
        AtomicFile file(path);
        for (std::size_t i = 0; i < 40; ++i) {
            file.write(block);
        }
    }
    {
        AtomicFile file(path);
        for (std::size_t i = 0; i < 40; ++i) {
            file.write(block);
        }
        // With the descriptor already closed and no commit, the destructor must still remove the
        // temporary file by its path.
        file.close_descriptor();
    }
    EXPECT_EQ(test::read_file(path).size(), 48u << 20);
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"print.tif"});
}

TEST(AtomicFile, TwoWritersGetTheirOwnTemporaryFiles) {
    test::TempDir dir;
    const std::string path = dir.file("out.png");
    AtomicFile a(path);
    AtomicFile b(path);
    EXPECT_NE(a.temp_path(), b.temp_path());
    a.write("a");
    b.write("b");
    // Both commits succeed and the later one wins: b replaces what a put there, whatever the order
    // in which they were opened.
    a.commit();
    b.commit();
    EXPECT_EQ(test::read_file(path), "b");
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"out.png"});
}

TEST(AtomicFile, WriterThatClosesTheDescriptorCanStillCommit) {
    test::TempDir dir;
    const std::string path = dir.file("out.tif");
    AtomicFile file(path);
    file.write("by descriptor");
    file.close_descriptor();
    // A descriptor of -1 marks it as closed; the commit then has to work from the path alone.
    EXPECT_EQ(file.fd(), -1);
    file.commit();
    EXPECT_EQ(test::read_file(path), "by descriptor");
}

TEST(AtomicFile, NewFilesFollowTheUmaskAndReplacedFilesKeepTheirMode) {
    test::TempDir dir;
    // The umask belongs to the whole process, so it is set to a known value here and put back at
    // the end. With 022 a new file gets 0666 without the write bits of group and others, which is
    // 0644.
    const mode_t old_mask = umask(022);
    const std::string fresh = dir.file("fresh.txt");
    write_file_atomically(fresh, "x");
    EXPECT_EQ(fs::status(fresh).permissions(), fs::perms::owner_read | fs::perms::owner_write |
                                                   fs::perms::group_read | fs::perms::others_read);
    const std::string kept = dir.file("kept.txt");
    write_file_atomically(kept, "x");
    // Mode 0600 differs from the 0644 that a new file would get here, so finding it after the
    // second write shows that it was taken over from the replaced file.
    fs::permissions(kept, fs::perms::owner_read | fs::perms::owner_write);
    write_file_atomically(kept, "y");
    EXPECT_EQ(fs::status(kept).permissions(), fs::perms::owner_read | fs::perms::owner_write);
    umask(old_mask);
}

TEST(AtomicFile, MissingFolderGivesTheSystemReason) {
    test::TempDir dir;
    // The parent folder does not exist, and the writer is expected to report that and not to
    // create it.
    const std::string path = dir.file("gone/job.txt");
    EXPECT_EQ(error_of([&] { write_file_atomically(path, "x"); }),
              "Cannot write \"" + path + "\": No such file or directory.");
}

TEST(AtomicFile, FailedRenameKeepsWhatIsThereAndRemovesTheTemporaryFile) {
    // A folder in the target's place cannot be replaced by a file.
    test::TempDir dir;
    const std::string path = dir.file("taken");
    fs::create_directory(path);
    test::write_file(dir.file("taken/inside.txt"), "safe");
    // The temporary file can be made beside the folder; it is the rename of a file onto a
    // directory that the system refuses.
    EXPECT_EQ(error_of([&] { write_file_atomically(path, "x"); }),
              "Cannot write \"" + path + "\": Is a directory.");
    EXPECT_EQ(test::read_file(dir.file("taken/inside.txt")), "safe");
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"taken"});
}

TEST(AtomicFile, FailedWriteKeepsTheEarlierFile) {
    test::TempDir dir;
    const std::string path = dir.file("job.txt");
    write_file_atomically(path, "earlier");
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    // A write past the limit also raises SIGXFSZ, which ends the process by default. Ignoring it
    // lets the write fail with EFBIG, "File too large".
    auto* old_handler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    // Only the soft limit is lowered, so it can be raised again without privileges. Of the 5000
    // bytes at most 1000 fit.
    small.rlim_cur = 1000;
    setrlimit(RLIMIT_FSIZE, &small);
    const std::string message =
        error_of([&] { write_file_atomically(path, std::string(5000, 'z')); });
    // The limit is lifted before any check, because it covers every file the test process writes,
    // its own report included.
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, old_handler);
    EXPECT_EQ(message, "Cannot write \"" + path + "\": File too large.");
    EXPECT_EQ(test::read_file(path), "earlier");
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"job.txt"});
}

TEST(AtomicFile, ReadOnlyFolderIsPermissionDenied) {
    TRELMO_RUN_UNPRIVILEGED();
    test::TempDir dir;
    const std::string path = dir.file("job.txt");
    write_file_atomically(path, "earlier");
    // Without write permission on the folder no temporary file can be made in it, although the
    // earlier file itself is still writable.
    fs::permissions(dir.path(), fs::perms::owner_read | fs::perms::owner_exec);
    const std::string message = error_of([&] { write_file_atomically(path, "new"); });
    // Restored before the checks so that the folder's contents can be removed afterwards.
    fs::permissions(dir.path(), fs::perms::owner_all);
    EXPECT_EQ(message, "Cannot write \"" + path + "\": Permission denied.");
    EXPECT_EQ(test::read_file(path), "earlier");
}

// A file system mounted read-only stops everyone, root too, with its own reason.
TEST(AtomicFile, ReadOnlyFileSystemKeepsTheEarlierFile) {
    TRELMO_WITH_READ_ONLY_FOLDER(folder);
    const std::string path =
        (fs::path(folder.path()) / test::ReadOnlyFolder::kEarlierFileName).string();
    EXPECT_EQ(error_of([&] { write_file_atomically(path, "new"); }),
              "Cannot write \"" + path + "\": Read-only file system.");
    EXPECT_EQ(test::read_file(path), "earlier");
    EXPECT_EQ(names_in(folder.path()), std::vector<std::string>{"earlier.txt"});
}

TEST(AtomicFile, SystemReasonIsTheSystemText) {
    EXPECT_EQ(system_reason(ENOSPC), "No space left on device");
    EXPECT_EQ(system_reason(EACCES), "Permission denied");
}

TEST(AtomicFile, AnEndSignalTheMomentTheTemporaryFileIsMadeLeavesNothing) {
    // A child makes the temporary file; SIGTERM goes as soon as it appears (inotify), with
    // both on one core, so that it comes right after the file is made: made and recorded for
    // removal are one step, and nothing is left.
    const test::OnOneCore one_core;
    test::TempDir dir;
    const std::string target = dir.file("print.tif");
    int signalled = 0;
    for (int run = 0; run < 20; ++run) {
        // The watch is set before the fork, so the creation cannot happen unseen; the read below
        // blocks until it does.
        const int watch = ::inotify_init1(IN_CLOEXEC);
        ASSERT_GE(watch, 0);
        ASSERT_GE(::inotify_add_watch(watch, dir.path().c_str(), IN_CREATE), 0);
        const pid_t child = ::fork();
        if (child == 0) {
            try {
                AtomicFile file(target);
                // The child never commits or leaves this loop by itself, so the destructor does
                // not run and the removal has to come from the signal's handling.
                for (;;) {
                    ::pause();
                }
            } catch (...) {
                ::_exit(1);
            }
        }
        ASSERT_GT(child, 0);
        alignas(inotify_event) char events[1024];
        ASSERT_GT(::read(watch, events, sizeof events), 0);
        ::kill(child, SIGTERM);
        ::close(watch);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        // Counts a child only if it was ended by SIGTERM itself; an ordinary exit, even with an
        // error status, does not count.
        signalled += WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM ? 1 : 0;
        EXPECT_TRUE(names_in(dir.path()).empty())
            << "run " << run << ": " << names_in(dir.path()).front();
        // Clears what a failed run left, so that the next run is judged on its own file only.
        for (const std::string& n : names_in(dir.path())) {
            fs::remove(dir.path() / n);
        }
    }
    EXPECT_EQ(signalled, 20);
}

}  // namespace
}  // namespace trelmo
