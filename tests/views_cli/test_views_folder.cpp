// trelmo-views' folder where users put folders: a mount point, a link to another disk, a
// folder in a parent the user may not write to (each on real small file systems in a private
// mount namespace), a new folder's mode and a name with a slash at its end; all views or none
// after an end signal while they are moved in, or a failure half-way; the temporary folders
// of a killed run removed by the next one, and nobody else's.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "imaging/codecs/codec.h"
#include "support/test_support.h"
#include "views_cli/views_process.h"

namespace trelmo {
namespace {

using namespace views_test;

std::vector<std::string> sequence_names(std::size_t views, const std::string& ext) {
    std::vector<std::string> names;
    for (std::size_t i = 1; i <= views; ++i) {
        names.push_back(std::to_string(i) + "." + ext);
    }
    names.push_back("LR.txt");
    std::sort(names.begin(), names.end());
    return names;
}

// The entries of `folder` whose names start with a dot: temporary folders.
std::vector<std::string> dot_names(const std::string& folder) {
    std::vector<std::string> dots;
    for (const std::string& n : test::names_in(folder)) {
        if (n[0] == '.') {
            dots.push_back(n);
        }
    }
    return dots;
}

// The command that gives a shell a private mount namespace, or "" when this process cannot
// have one (neither root nor allowed user namespaces).
std::string private_mounts(const std::string& place) {
    const std::string unshare = ::geteuid() == 0 ? "unshare -m" : "unshare -r -m";
    const std::string probe =
        unshare + " sh -c 'mount -t tmpfs -o size=64k none " + quoted(place) + "' >/dev/null 2>&1";
    return std::system(probe.c_str()) == 0 ? unshare : "";
}

TEST(TrelmoViewsFolder, TheViewsGoIntoMountPointsLinksToOtherDisksAndUnwritableParents) {
    // The parent is a file system too small for the views (64 KiB): a temporary folder beside
    // the views' folder would fill it, or be on another disk than the folder's own.
    struct Case {
        std::string what;
        std::string setup;  // shell text run in the work folder, in a private mount namespace
        std::string parent_after;
    };
    const std::string small = "mkdir p && mount -t tmpfs -o size=64k none p && ";
    const std::vector<Case> cases = {
        {"a mount point", small + "mkdir p/out && mount -t tmpfs -o size=16m none p/out", "out"},
        {"a link to another disk",
         small + "mkdir other && mount -t tmpfs -o size=16m none other && mkdir other/views && "
                 "ln -s ../other/views p/out",
         "out"},
        {"a folder in a read-only parent",
         small + "mkdir p/out && mount -t tmpfs -o size=16m none p/out && mount -o remount,ro p",
         "out"},
    };
    const Scene s;
    const std::string unshare = private_mounts(s.dir);
    if (unshare.empty()) {
        GTEST_SKIP() << "no private mount namespace can be made here";
    }
    write_image(s.dir + "/big.png", test::random_image(200, 150, test::kRGB8, 5), WriteOptions{});
    for (const Case& c : cases) {
        const std::string script =
            "set -e; cd " + quoted(s.dir) + "; rm -rf p other; " + c.setup + "; set +e; " +
            quoted(TRELMO_VIEWS_EXE) +
            " --quiet --views 5 --depth depth.png big.png p/out 2>&1; echo \"status $?\"; "
            "ls -A p/out; echo --; ls -A p";
        s.write("script.sh", script);
        const ProcessRun r = run_in(s.dir, "bash", {"script.sh"}, unshare + " ");
        std::string expected =
            "5 views in p/out: parallax 6 px (3 % of the picture's width), "
            "focus 0.5\nstatus 0\n";
        for (const std::string& n : sequence_names(5, "png")) {
            expected += n + "\n";
        }
        expected += "--\n" + c.parent_after + "\n";
        EXPECT_EQ(r.out, expected) << c.what << "\n" << r.err;
    }
}

TEST(TrelmoViewsFolder, ANewFolderGetsTheModeThatMkdirGivesAndMayEndInASlash) {
    struct Case {
        std::string umask;
        std::string outdir;
        mode_t mode;
    };
    const std::vector<Case> cases = {
        {"022", "out", 0755}, {"077", "out", 0700}, {"002", "new/", 0775}, {"027", "x//", 0750}};
    for (const Case& c : cases) {
        const Scene s;
        const ProcessRun r =
            s.views({"--quiet", "--views", "2", "--depth", "depth.png", "picture.png", c.outdir},
                    "umask " + c.umask + "; ");
        ASSERT_EQ(r.status, 0) << c.outdir << ": " << r.err;
        struct stat st {};
        ASSERT_EQ(::stat((s.dir + "/" + c.outdir).c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, c.mode) << "umask " << c.umask;
        EXPECT_EQ(test::names_in(s.dir + "/" + c.outdir), sequence_names(2, "png"));
        EXPECT_TRUE(dot_names(s.dir).empty()) << dot_names(s.dir).front();
    }
}

// Environment for trelmo-views with the link shim loaded.
std::string with_link_shim(const std::string& settings) {
    const char* asan = std::getenv("ASAN_OPTIONS");
    return "export LD_PRELOAD=" + quoted(TRELMO_LINK_SHIM) + " ASAN_OPTIONS=" +
           quoted(std::string(asan == nullptr ? "" : asan) + ":verify_asan_link_order=0") + " " +
           settings + "; ";
}

// While it lives, the processes this test starts load the link shim with `setting`
// (AddressSanitizer told to let another library come first).
class LinkShim {
  public:
    LinkShim(const char* setting, const char* value) : setting_(setting) {
        const char* asan = std::getenv("ASAN_OPTIONS");
        asan_ = asan == nullptr ? std::optional<std::string>() : std::string(asan);
        ::setenv("LD_PRELOAD", TRELMO_LINK_SHIM, 1);
        ::setenv("ASAN_OPTIONS", (asan_.value_or("") + ":verify_asan_link_order=0").c_str(), 1);
        ::setenv(setting, value, 1);
    }
    ~LinkShim() {
        ::unsetenv("LD_PRELOAD");
        ::unsetenv(setting_);
        if (asan_) {
            ::setenv("ASAN_OPTIONS", asan_->c_str(), 1);
        } else {
            ::unsetenv("ASAN_OPTIONS");
        }
    }
    LinkShim(const LinkShim&) = delete;
    LinkShim& operator=(const LinkShim&) = delete;

  private:
    const char* setting_;
    std::optional<std::string> asan_;
};

TEST(TrelmoViewsFolder, AFailureWhileTheViewsAreMovedInTakesBackWhatWasMoved) {
    const Scene s;
    fs::create_directory(s.dir + "/out");
    s.write("out/notes.txt", "mine");
    // The 30th of 41 links fails, as on a disk that fails half-way.
    const ProcessRun r =
        s.views({"--quiet", "--views", "40", "--depth", "depth.png", "picture.png", "out"},
                with_link_shim("TRELMO_TEST_LINK_FAIL_AT=30"));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err,
              "trelmo-views: Cannot write the views into \"out\": \"30.png\": "
              "Input/output error.\n");
    EXPECT_EQ(test::names_in(s.dir + "/out"), (std::vector<std::string>{"notes.txt"}));
    EXPECT_TRUE(dot_names(s.dir).empty());
}

TEST(TrelmoViewsFolder, AnEndSignalWhileAFailedRunRemovesItsTemporaryFolderLeavesNothing) {
    // The move into the folder fails (the 30th link), and the signal comes as the temporary
    // folder's first file is removed (inotify), with the program and this test on one core:
    // the folder stays recorded for removal until it is gone, so the handler finishes it.
    const test::OnOneCore one_core;
    const Scene s;
    const std::string out = s.dir + "/out";
    for (int run = 0; run < 10; ++run) {
        std::error_code ec;
        fs::remove_all(out, ec);
        fs::create_directory(out);
        const int watch = ::inotify_init1(IN_CLOEXEC);
        ASSERT_GE(watch, 0);
        ASSERT_GE(::inotify_add_watch(watch, out.c_str(), IN_CREATE | IN_ONLYDIR), 0);
        const pid_t child = [&] {
            const LinkShim shim("TRELMO_TEST_LINK_FAIL_AT", "30");
            return start_views(
                s.dir, {"--quiet", "--views", "40", "--depth", "depth.png", "picture.png", "out"});
        }();
        ASSERT_GT(child, 0);
        alignas(inotify_event) char events[4096];
        bool watching_temporary = false;
        bool sent = false;
        while (!sent) {
            const ssize_t got = ::read(watch, events, sizeof events);
            ASSERT_GT(got, 0);
            for (ssize_t at = 0; at < got && !sent;) {
                const auto* e = reinterpret_cast<const inotify_event*>(events + at);
                if (!watching_temporary && (e->mask & IN_ISDIR) != 0 && e->len > 0 &&
                    e->name[0] == '.') {
                    ASSERT_GE(::inotify_add_watch(watch, (out + "/" + e->name).c_str(), IN_DELETE),
                              0);
                    watching_temporary = true;
                } else if ((e->mask & IN_DELETE) != 0) {
                    ::kill(child, SIGTERM);
                    sent = true;
                }
                at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
            }
        }
        ::close(watch);
        ASSERT_EQ(::waitpid(child, nullptr, 0), child);
        EXPECT_TRUE(test::names_in(out).empty())
            << "run " << run << ": " << test::names_in(out).front();
    }
}

TEST(TrelmoViewsFolder, AnEndSignalWhileTheViewsAreMovedInLeavesAllOrNone) {
    // 200 views of a small picture moved into a folder that holds a file of the user's, each
    // link slowed to 1 ms as on a slow share; the signal comes at a random moment of the move
    // (or just after it), one of the three end signals in turn.
    const Scene s;
    write_image(s.dir + "/small.png", test::random_image(12, 8, test::kRGB8, 2), WriteOptions{});
    write_image(s.dir + "/small_depth.png", test::random_image(12, 8, test::kL8, 3),
                WriteOptions{});
    std::mt19937 rng(::testing::UnitTest::GetInstance()->random_seed() + 11);
    const int signals[] = {SIGTERM, SIGINT, SIGHUP};
    const std::vector<std::string> all = [] {
        std::vector<std::string> names = sequence_names(200, "png");
        names.push_back("notes.txt");
        std::sort(names.begin(), names.end());
        return names;
    }();
    int none = 0;
    int whole = 0;
    for (int run = 0; run < 9; ++run) {
        const std::string out = s.dir + "/out";
        std::error_code ec;
        fs::remove_all(out, ec);
        fs::create_directory(out);
        s.write("out/notes.txt", "mine");
        const int watch = ::inotify_init1(IN_CLOEXEC);
        ASSERT_GE(watch, 0);
        ASSERT_GE(::inotify_add_watch(watch, out.c_str(), IN_CREATE), 0);
        const pid_t child = [&] {
            const LinkShim shim("TRELMO_TEST_LINK_DELAY_US", "1000");
            return start_views(s.dir, {"--quiet", "--views", "200", "--depth", "small_depth.png",
                                       "small.png", "out"});
        }();
        ASSERT_GT(child, 0);
        // The first view linked in: a name without a dot at its start.
        alignas(inotify_event) char events[4096];
        bool moving = false;
        while (!moving) {
            const ssize_t got = ::read(watch, events, sizeof events);
            ASSERT_GT(got, 0);
            for (ssize_t at = 0; at < got;) {
                const auto* e = reinterpret_cast<const inotify_event*>(events + at);
                moving = moving || (e->len > 0 && e->name[0] != '.');
                at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
            }
        }
        ::close(watch);
        std::this_thread::sleep_for(std::chrono::microseconds(rng() % 230000));
        const int signal_number = signals[run % 3];
        ::kill(child, signal_number);
        int raw = 0;
        ASSERT_EQ(::waitpid(child, &raw, 0), child);
        const std::vector<std::string> there = test::names_in(out);
        if (there == std::vector<std::string>{"notes.txt"}) {
            ++none;
            EXPECT_TRUE(WIFSIGNALED(raw) && WTERMSIG(raw) == signal_number) << raw;
        } else {
            ++whole;
            EXPECT_EQ(there, all) << "run " << run << ": " << there.size() << " entries";
        }
        EXPECT_TRUE(dot_names(s.dir).empty()) << "run " << run;
    }
    // Most signals come while the files are moved in (200 ms of the 230).
    EXPECT_GE(none, 3) << whole << " runs ended with all views";
}

TEST(TrelmoViewsFolder, TheNextRunRemovesTheTemporaryFolderOfAKilledRunAndNoOtherOne) {
    const Scene s;
    char host[256] = {};
    ASSERT_EQ(::gethostname(host, sizeof host - 1), 0);
    // A process id that no process has: one that has just ended.
    const pid_t gone = ::fork();
    if (gone == 0) {
        _exit(0);
    }
    ASSERT_EQ(::waitpid(gone, nullptr, 0), gone);
    const std::string dead = std::string(host) + "-" + std::to_string(gone);
    const std::string alive = std::string(host) + "-" + std::to_string(::getpid());
    struct Case {
        std::string name;
        bool removed;
    };
    const std::vector<Case> cases = {
        {".out.views-" + dead + "-aB3dE9", true},
        {".out.views-" + alive + "-aB3dE9", false},
        {".out.views-elsewhere-" + std::to_string(gone) + "-aB3dE9", false},
        {".out.views-aB3dE9", false},
        {".other.views-" + dead + "-aB3dE9", false},
    };
    for (const Case& c : cases) {
        fs::create_directory(s.dir + "/" + c.name);
        s.write(c.name + "/1.png", "part of a view");
    }
    ASSERT_EQ(
        s.views({"--quiet", "--views", "2", "--depth", "depth.png", "picture.png", "out"}).status,
        0);
    for (const Case& c : cases) {
        EXPECT_EQ(fs::exists(s.dir + "/" + c.name), !c.removed) << c.name;
    }
    // Inside a folder that exists, as its temporary folder is.
    const std::string inside = "out2/.views-" + dead + "-Zz0Yy1";
    fs::create_directories(s.dir + "/" + inside);
    s.write(inside + "/3.png", "part of a view");
    ASSERT_EQ(
        s.views({"--quiet", "--views", "2", "--depth", "depth.png", "picture.png", "out2"}).status,
        0);
    EXPECT_EQ(test::names_in(s.dir + "/out2"), sequence_names(2, "png"));
}

TEST(TrelmoViewsFolder, AKilledRunLeavesItsTemporaryFolderForTheNextRunToRemove) {
    const Scene s;
    write_image(s.dir + "/big.png", test::random_image(2400, 1600, test::kRGB8, 3), WriteOptions{});
    const pid_t child = start_views(s.dir, {"--quiet", "--views", "48", "--depth", "depth.png",
                                            "big.png", "out", "--format", "tif"});
    ASSERT_GT(child, 0);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (dot_names(s.dir).empty() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ::kill(child, SIGKILL);
    ASSERT_EQ(::waitpid(child, nullptr, 0), child);
    ASSERT_EQ(dot_names(s.dir).size(), 1u);
    ASSERT_EQ(
        s.views({"--quiet", "--views", "2", "--depth", "depth.png", "picture.png", "out"}).status,
        0);
    EXPECT_TRUE(dot_names(s.dir).empty()) << dot_names(s.dir).front();
}

}  // namespace
}  // namespace trelmo
