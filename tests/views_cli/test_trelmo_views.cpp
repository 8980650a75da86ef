// trelmo-views as a process: its output line and folder, a job as the budget, the warnings,
// every refusal with its exit status and nothing written, and a failure half-way.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "imaging/codecs/codec.h"
#include "seq2print/sequence/readim.h"
#include "support/pixel_test_util.h"
#include "support/test_support.h"
#include "views_cli/views_process.h"

namespace trelmo {
namespace {

namespace fs = std::filesystem;
using namespace views_test;

// The scene's picture is 60 px wide, so the default parallax of 3 % is 1.8 px. The result line
// goes to standard output and the notes go to standard error, which is why the two streams are
// checked apart.
TEST(TrelmoViews, WritesANumberedLeftToRightSequenceAndSaysSoInOneLine) {
    const Scene s;
    const ProcessRun r = s.views({"--depth", "depth.png", "picture.png", "out", "--views", "5"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "5 views in out: parallax 1.8 px (3 % of the picture's width), focus 0.5\n");
    EXPECT_EQ(test::names_in(s.dir + "/out"),
              (std::vector<std::string>{"1.png", "2.png", "3.png", "4.png", "5.png", "LR.txt"}));
    EXPECT_EQ(count_sequence(s.dir + "/out", "png", 0), 5);
    // Only the views' folder is new: no temporary folder is left beside it.
    EXPECT_EQ(s.names(), (std::vector<std::string>{"back.png", "depth.png", "front.png", "job.txt",
                                                   "layers.txt", "out", "picture.png"}));
    // The outermost views lie half the parallax to either side, 0.9 px, and a point at depth 0 or
    // 1 is 0.5 from the focus: 0.9 * 0.5 = 0.45 px.
    EXPECT_NE(r.err.find("widest shift is 0.45 px"), std::string::npos) << r.err;
    // This run needs a folder of its own, because "out" now holds a sequence and would be refused.
    EXPECT_TRUE(s.views({"--depth", "depth.png", "picture.png", "quiet", "--quiet"}).err.empty());
}

TEST(TrelmoViews, CropTakesAFractionalWidestShiftRoundedUp) {
    // Parallax 10.6 with the focus at 0: the widest shift is 5.3 px, so 6 columns go from each
    // side of the 60 px picture.
    const Scene s;
    // No --job is given here, so the parallax is taken in pixels as it stands. With the focus at
    // 0, depth 1 is the farthest from it, at distance 1, which gives 10.6 / 2 * 1 = 5.3 px.
    const ProcessRun r = s.views({"--crop", "--parallax", "10.6", "--focus", "0", "--views", "3",
                                  "--depth", "depth.png", "picture.png", "out"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("the widest shift is 5.3 px to each side, and --crop takes 6 columns"),
              std::string::npos)
        << r.err;
    // The middle of three views is not shifted at all, yet it must lose the same columns, or the
    // sequence would have pictures of different widths: 60 - 2 * 6 = 48 for each.
    for (const char* view : {"/out/1.png", "/out/2.png", "/out/3.png"}) {
        EXPECT_EQ(read_image(s.dir + view).image.width(), 48u) << view;
    }
}

TEST(TrelmoViews, AJobGivesTheFormatTheCountAndABudgetOfOneLensWidthPerStep) {
    const Scene s;
    const ProcessRun r =
        s.views({"--job", "job.txt", "--depth", "depth.png", "picture.png", "seq"});
    ASSERT_EQ(r.status, 0) << r.err;
    // 15 views; one lens is 60 / 47 px; PX * 0.5 / 14 = 60 / 47 gives PX 35.74.
    EXPECT_EQ(r.out, "15 views in seq: parallax 35.74 px (1 lens width per step), focus 0.5\n");
    // Neither --format nor --views was given, so both the TIFF files and the count of 15 come from
    // the job.
    EXPECT_EQ(count_sequence(s.dir + "/seq", "tif", 0), 15);
    // Without --crop the views keep the picture's full width.
    EXPECT_EQ(read_image(s.dir + "/seq/1.tif").image.width(), 60u);
    // With the focus at 0.25 the farthest depth is 1, at distance 0.75, so that distance and not
    // the 0.25 to depth 0 sets the budget: 0.5 * 60 / 47 * 14 / 0.75 = 11.91 px.
    const ProcessRun half = s.views({"--job", "job.txt", "--lens-step", "0.5", "--focus", "0.25",
                                     "--depth", "depth.png", "picture.png", "half"});
    ASSERT_EQ(half.status, 0) << half.err;
    // PX * 0.75 / 14 = 0.5 * 60 / 47.
    EXPECT_EQ(half.out,
              "15 views in half: parallax 11.91 px (0.5 lens widths per step), focus 0.25\n");
    // The print and its preview from the views.
    const ProcessRun batch =
        run_in(s.dir, TRELMO_BATCH_EXE, {"--preview", "preview", "job.txt", "seq", "print.tif"});
    // The print reads the "seq" folder written by the first run above, so this shows that
    // trelmo-batch takes the sequence just as trelmo-views leaves it.
    EXPECT_EQ(batch.status, 0) << batch.err;
    EXPECT_TRUE(fs::is_regular_file(s.dir + "/preview/sweep.webp"));
}

TEST(TrelmoViews, WarnsOfMoreViewsThanPixelsPerLensAndOfStepsWiderThanALens) {
    const Scene s;
    const ProcessRun many = s.views(
        {"--job", "job.txt", "--views", "20", "--depth", "depth.png", "picture.png", "many"});
    ASSERT_EQ(many.status, 0) << many.err;
    // The whole line is spelled out, with its line end, because it is compared below with the
    // complete error output of the other program.
    const std::string warning =
        "warning: 20 views are more than the print's 15 whole pixels per lens; at print they "
        "blend into each other.\n";
    // A search and not a comparison, since without --quiet the notes share standard error with the
    // warning.
    EXPECT_NE(many.err.find(warning), std::string::npos) << many.err;
    // The print of those views says it in the same words.
    const ProcessRun print =
        run_in(s.dir, TRELMO_BATCH_EXE, {"--quiet", "job.txt", "many", "print.tif"});
    ASSERT_EQ(print.status, 0) << print.err;
    // Equality checks two things at once: --quiet does not hold back a warning, and it lets
    // nothing else through.
    EXPECT_EQ(print.err, warning);
    // The job's 15 views make 14 steps, so 50 px move a point by up to 50 * 0.5 / 14 = 1.79 px per
    // step; a lens is 60 / 47 = 1.28 px, which gives 1.4 lens widths.
    const ProcessRun wide = s.views(
        {"--job", "job.txt", "--parallax", "50", "--depth", "depth.png", "picture.png", "wide"});
    ASSERT_EQ(wide.status, 0) << wide.err;
    EXPECT_NE(wide.err.find("warning: the parallax of 50 px moves points by up to 1.4 lens"),
              std::string::npos)
        << wide.err;
    EXPECT_NE(wide.out.find("(1.4 lens widths per step)"), std::string::npos) << wide.out;
}

TEST(TrelmoViews, LayersMakeTheViewsToo) {
    const Scene s;
    // With --layers there is no PICTURE argument; the one positional name is the output folder.
    const ProcessRun r =
        s.views({"--layers", "layers.txt", "lay", "--views", "3", "--format", "jpg"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(count_sequence(s.dir + "/lay", "jpg", 0), 3);
}

TEST(TrelmoViews, RefusesBadInputWithOneLineAndWritesNothing) {
    const PixelFormat kCmyk8{ColorType::CMYK, 8};
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string message;
    };
    const std::vector<std::string> depth = {"--depth", "depth.png", "picture.png", "out"};
    // Takes its list by value and appends the usual arguments, so the shared `depth` stays
    // unchanged and the option under test comes first on the command line.
    const auto with = [&](std::vector<std::string> extra) {
        extra.insert(extra.end(), depth.begin(), depth.end());
        return extra;
    };
    // Status 2 stands for a command line that is wrong in itself, status 1 for one that fails on
    // its files or against the picture's size. So --focus-at "3;4" gives 2, while 60,3 gives 1, as
    // the columns of a 60 px picture end at 59. A parallax of 300 is well formed too, but shifts
    // by 300 / 2 * 0.5 = 75 px, more than the 60 px of the picture.
    const std::vector<Case> cases = {
        {with({"--views", "1"}), 2, "--views needs 2 to 200 views, not 1"},
        {with({"--views", "201"}), 2, "--views needs 2 to 200 views, not 201"},
        {with({"--views", "12x"}), 2, "--views needs a whole number of views, not \"12x\""},
        {with({"--focus", "1.5"}), 2, "--focus needs a depth from 0 to 1, not 1.5"},
        {with({"--focus", "0.5", "--focus-at", "3,4"}), 2,
         "--focus and --focus-at cannot be used together"},
        {with({"--focus-at", "3;4"}), 2, "--focus-at needs X,Y"},
        {with({"--parallax", "ten"}), 2, "--parallax needs a number of pixels, not \"ten\""},
        {with({"--lens-step", "1"}), 2, "--lens-step goes with --job"},
        {with({"--format", "gif"}), 2, "--format needs png, tif or jpg, not \"gif\""},
        {with({"--frobnicate"}), 2, "unknown option --frobnicate"},
        {{"--depth", "depth.png", "out"}, 2, "PICTURE and OUTDIR are needed"},
        {{"picture.png", "out"}, 2, "--depth DEPTHMAP or --layers LAYERFILE is needed"},
        {{"--depth", "none.png", "picture.png", "out"}, 1, "none.png"},
        {{"--depth", "job.txt", "picture.png", "out"}, 1, "job.txt"},
        {{"--depth", "depth.png", "job.txt", "out"}, 1, "job.txt"},
        {with({"--focus-at", "60,3"}), 1, "--focus-at 60,3 lies outside the picture's 60 x 40"},
        {with({"--parallax", "300"}), 1, "more than the picture's width of 60 px"},
        {with({"--crop", "--parallax", "1e20"}), 1,
         "The parallax of 1e20 px would shift views by 2.5e19 px, more than the picture's width"},
        {with({"--parallax", "1e308"}), 1,
         "The parallax of 1e308 px would shift views by 2.5e307 px"},
        {with({"--job", "bad.txt"}), 1, "bad.txt"},
        {with({"--job", "none.txt"}), 1, "none.txt"},
        {{"--layers", "odd.txt", "out"}, 1, "odd.txt, line 2: expected DEPTH FILE"},
        {{"--layers", "deep.txt", "out"}, 1, "deep.txt, line 1: the depth \"2\" is outside 0 .. 1"},
        {{"--layers", "sizes.txt", "out"}, 1, "layers must be of one size"},
        {{"--layers", "missing.txt", "out"}, 1, "nothing.png"},
        {{"--format", "png", "--depth", "depth.png", "cmyk.tif", "out"},
         1,
         "The picture \"cmyk.tif\" is CMYK, and CMYK views can only be written as TIFF: give "
         "--format tif."},
        {{"--job", "jpgjob.txt", "--depth", "depth.png", "cmyk.tif", "out"},
         1,
         "choose the images format tif in the job."},
    };
    for (const Case& c : cases) {
        // A new scene for each case, so that nothing a failed case leaves behind can change the
        // result of the next.
        const Scene s;
        s.write("bad.txt", Scene::job_text("600.0", "-40.0"));
        s.write("odd.txt", "0 back.png\n0.5\n");
        s.write("deep.txt", "2 back.png\n");
        s.write("sizes.txt", "0 back.png\n1 small.png\n");
        s.write("missing.txt", "0 back.png\n1 nothing.png\n");
        write_image(s.dir + "/small.png", Image(30, 40, test::kRGBA8, Color{}), WriteOptions{});
        // As large as the scene's own picture, so that its colour type is what gets it refused.
        write_image(s.dir + "/cmyk.tif", test::random_image(60, 40, kCmyk8, 4), WriteOptions{});
        std::string jpg_job = Scene::job_text("600.0", "40.0");
        // If the job text ever loses "format:tif", find gives npos and replace throws
        // std::out_of_range, so the case cannot quietly run with a TIFF job. The 10 is the length
        // of that text.
        jpg_job.replace(jpg_job.find("format:tif"), 10, "format:jpg");
        s.write("jpgjob.txt", jpg_job);
        // Taken after the case's own files are written, so any difference later comes from the
        // program.
        const std::vector<std::string> before = s.names();
        const ProcessRun r = s.views(c.args);
        EXPECT_EQ(r.status, c.status) << c.message << "\n" << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        // Position 0 means that the message begins with the program's name, not merely that it
        // holds it.
        EXPECT_EQ(r.err.find("trelmo-views: "), 0u) << r.err;
        // The single line is required of status 1 alone; for status 2 the number of lines is left
        // open.
        if (c.status == 1) {
            EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        }
        EXPECT_TRUE(r.out.empty()) << r.out;
        EXPECT_EQ(s.names(), before) << c.message;
    }
}

TEST(TrelmoViews, AResultThatCannotBeWrittenIsAFailureInEveryCommandLineProgram) {
    // Standard output on a full disk: the result line, the help or the version is lost, and
    // the program says so with status 1.
    const Scene s;
    struct Case {
        std::string exe;
        std::vector<std::string> args;
    };
    // The third case does its real work first and then loses just the result line; the others have
    // nothing to do but print.
    const std::vector<Case> cases = {
        {TRELMO_VIEWS_EXE, {"--help"}},
        {TRELMO_VIEWS_EXE, {"--version"}},
        {TRELMO_VIEWS_EXE, {"--depth", "depth.png", "picture.png", "out", "--views", "2"}},
        {TRELMO_BATCH_EXE, {"--help"}},
        {TRELMO_BATCH_EXE, {"--version"}},
    };
    for (const Case& c : cases) {
        std::string cmd = "cd ";
        cmd.append(quoted(s.dir)).append(" && ").append(quoted(c.exe));
        for (const std::string& a : c.args) {
            cmd.append(" ").append(quoted(a));
        }
        // Kept outside the scene's folder, where it cannot mix with the program's files.
        const std::string err = s.dir + "/../stderr.txt";
        // Each write to /dev/full fails with "no space left", so no disk has to be filled.
        cmd.append(" >/dev/full 2>").append(quoted(err)).append(" </dev/null");
        const int raw = std::system(cmd.c_str());
        const std::string said = test::read_file(err);
        // std::system returns a wait status, not the exit code, so it has to be taken apart; a
        // program killed by a signal fails here too.
        EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 1) << c.args.front() << " " << raw;
        EXPECT_NE(said.find(": cannot write to standard output"), std::string::npos) << said;
    }
}

TEST(TrelmoViews, AFolderThatHoldsASequenceIsRefusedAndKeptAsItWas) {
    const Scene s;
    fs::create_directory(s.dir + "/out");
    // The file is no real JPEG and the views would be PNG: the refusal goes by the numbered name,
    // whatever the format asked for.
    s.write("out/1.jpg", "x");
    const ProcessRun r = s.views({"--depth", "depth.png", "picture.png", "out"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("already holds a sequence (1.jpg)"), std::string::npos) << r.err;
    EXPECT_EQ(test::names_in(s.dir + "/out"), (std::vector<std::string>{"1.jpg"}));
    // A folder with other files gets the views beside them.
    fs::remove(s.dir + "/out/1.jpg");
    s.write("out/notes.txt", "mine");
    ASSERT_EQ(s.views({"--depth", "depth.png", "picture.png", "out", "--views", "2"}).status, 0);
    EXPECT_EQ(test::names_in(s.dir + "/out"),
              (std::vector<std::string>{"1.png", "2.png", "LR.txt", "notes.txt"}));
}

TEST(TrelmoViews, AFailureHalfWayLeavesNothing) {
    // Files may not pass 40 KiB: each view is about 7 KB as TIFF, so the disk is "full" when
    // the views are far from all written... a bigger picture makes every view too large.
    const Scene s;
    // 200 x 80 pixels of 3 bytes are 48000 bytes, and random pixels hardly compress, so the first
    // view already passes the limit.
    write_image(s.dir + "/big.png", test::random_image(200, 80, test::kRGB8, 1), WriteOptions{});
    // Passing the limit normally kills a process with SIGXFSZ. The empty trap ignores that signal,
    // and an ignored signal stays ignored in the program the shell starts, so the write returns an
    // error that the program must handle itself.
    const ProcessRun r = s.views({"--depth", "depth.png", "big.png", "out", "--format", "tif"},
                                 "trap '' XFSZ; ulimit -f 40; ");
    EXPECT_EQ(r.status, 1) << r.err;
    // The file is named where the user would have found it, not in the temporary folder.
    EXPECT_NE(r.err.find("trelmo-views: Cannot write \"out/"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find(".views-"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(s.dir + "/out"));
    for (const std::string& n : s.names()) {
        EXPECT_EQ(n.find(".out.views-"), std::string::npos) << n;
    }
}

TEST(TrelmoViews, AnEndSignalWhileWritingLeavesNothing) {
    // Enough work that the views are still being written when the signal comes.
    const Scene s;
    write_image(s.dir + "/big.png", test::random_image(2400, 1600, test::kRGB8, 3), WriteOptions{});
    // The child is started directly, without a shell between, so that its process id is the
    // program's own and the signal below reaches it.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (::chdir(s.dir.c_str()) != 0)
            _exit(127);
        const std::string exe = TRELMO_VIEWS_EXE;
        ::execl(exe.c_str(), exe.c_str(), "--quiet", "--views", "48", "--depth", "depth.png",
                "big.png", "out", "--format", "tif", static_cast<char*>(nullptr));
        // Reached just when execl fails. _exit ends the copy of the test process without running
        // its exit handlers or flushing its buffers a second time; status 127 then fails the check
        // for SIGTERM.
        _exit(127);
    }
    // True while the temporary folder is there, which is the sign from outside that views are
    // being written.
    const auto writing = [&] {
        for (const std::string& n : s.names()) {
            if (n.find(".out.views-") != std::string::npos)
                return true;
        }
        return false;
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!writing() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // Tells a program that ended early or never began from one that was interrupted at work.
    ASSERT_TRUE(writing()) << "the views were never started";
    ASSERT_FALSE(fs::exists(s.dir + "/out")) << "the views were all written before the signal";
    ::kill(child, SIGTERM);
    int raw = 0;
    // Waiting comes before the folder is looked at, since the program may still be removing its
    // files after the signal was sent.
    ASSERT_EQ(::waitpid(child, &raw, 0), child);
    // The program must end by the signal itself, not catch it and exit with a status, so that its
    // caller can see that it was interrupted.
    EXPECT_TRUE(WIFSIGNALED(raw) && WTERMSIG(raw) == SIGTERM) << raw;
    EXPECT_FALSE(fs::exists(s.dir + "/out"));
    for (const std::string& n : s.names()) {
        EXPECT_EQ(n.find(".out.views-"), std::string::npos) << n;
    }
}

TEST(TrelmoViews, AnEndSignalTheMomentItsTemporaryFolderIsMadeLeavesNothing) {
    // The signal is sent as soon as the temporary folder appears (inotify), with the program
    // and this test on one core, so that it comes right after the folder is made: between
    // making it and recording it for removal, if there is a moment between them.
    const test::OnOneCore one_core;
    const Scene s;
    int signalled = 0;
    // The moment aimed at is very short, so one run could miss it; twenty make a hit more likely.
    for (int run = 0; run < 20; ++run) {
        // A new inotify instance for each run, so that no event of the run before is read;
        // close-on-exec keeps the descriptor out of the program started below.
        const int watch = ::inotify_init1(IN_CLOEXEC);
        ASSERT_GE(watch, 0);
        // The watch must stand before the program starts: a folder made earlier would give no
        // event, and the read below would wait for it in vain.
        ASSERT_GE(::inotify_add_watch(watch, s.dir.c_str(), IN_CREATE | IN_ONLYDIR), 0);
        const pid_t child =
            start_views(s.dir, {"--quiet", "--depth", "depth.png", "picture.png", "out"});
        ASSERT_GT(child, 0);
        // Aligned because the events are read in place as inotify_event records.
        alignas(inotify_event) char events[4096];
        bool sent = false;
        while (!sent) {
            const ssize_t got = ::read(watch, events, sizeof events);
            ASSERT_GT(got, 0);
            // One read can bring several events, so the buffer is walked until the temporary
            // folder turns up.
            for (ssize_t at = 0; at < got && !sent;) {
                const auto* e = reinterpret_cast<const inotify_event*>(events + at);
                if ((e->mask & IN_ISDIR) != 0 && e->len > 0 &&
                    std::string(e->name).find(".out.views-") == 0) {
                    ::kill(child, SIGTERM);
                    sent = true;
                }
                // A record is its fixed part of 16 bytes and a name field of `len` bytes, padding
                // included: with a field of 32 bytes the next record starts 48 bytes on.
                at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
            }
        }
        ::close(watch);
        int raw = 0;
        ASSERT_EQ(::waitpid(child, &raw, 0), child);
        signalled += WIFSIGNALED(raw) && WTERMSIG(raw) == SIGTERM ? 1 : 0;
        for (const std::string& n : s.names()) {
            EXPECT_EQ(n.find(".out.views-"), std::string::npos) << "run " << run << ": " << n;
        }
        EXPECT_FALSE(fs::exists(s.dir + "/out")) << "run " << run;
        std::error_code ec;
        // Clears what a failed run may have left, so that the next is not refused for a folder
        // that holds a sequence; the error code keeps a missing folder from throwing.
        fs::remove_all(s.dir + "/out", ec);
    }
    // A run that finished its views or exited with a status of its own is not counted, so the
    // clean folders above cannot come from runs that the signal missed.
    EXPECT_EQ(signalled, 20);
}

}  // namespace
}  // namespace trelmo
