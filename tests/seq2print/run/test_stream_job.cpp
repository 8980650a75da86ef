// The streamed job run against the whole-image run: the print file and the --uncalibrated
// canvas file are the same bytes as writing the whole images, in every output format, for
// both sequence directions, 8- and 16-bit views with and without alpha, calibration ratios
// below, at and above 1, and bands that end anywhere.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "base/cancel_token.h"
#include "base/error.h"
#include "base/progress.h"
#include "imaging/codecs/codec.h"
#include "seq2print/run/job_run.h"
#include "support/pixel_test_util.h"
#include "support/test_support.h"

namespace trelmo {
namespace {

namespace fs = std::filesystem;

// Six views of 40 x 30 in `f` (TIFF for CMYK, else PNG), the third with a colour profile of
// its own.
std::string views_format(PixelFormat f) {
    return f.is_cmyk() ? "tif" : "png";
}

void write_views(const test::TempDir& dir, PixelFormat f) {
    for (int i = 1; i <= 6; ++i) {
        WriteOptions o;
        if (i == 3) {
            o.icc_profile = {0, 1, 2, 3};
        }
        write_image(dir.file(std::to_string(i) + "." + views_format(f)),
                    test::random_image(40, 30, f, static_cast<std::uint32_t>(10 * i)), o);
    }
}

EngineJob job_at(double hppi, const std::string& direction, const std::string& tpos,
                 const std::string& imformat = "png") {
    EngineJob job;
    job.hppi = hppi;
    job.vppi = 100;
    job.lpic = 40;
    job.fw = 20;
    job.fh = 10;
    job.marginh = 2;
    job.direction = direction;
    job.imformat = imformat;
    job.tpos = tpos;
    return job;
}

struct WholeFiles {
    std::string print;
    std::string canvas;
    double lpic = 0.0;
};

// The window program's way: the whole print, and the canvas the hook sees, written at once.
WholeFiles whole_run(const EngineJob& job, const std::string& seq, const test::TempDir& out,
                     const std::string& ext) {
    test::ScriptedPrompt prompt;
    JobRunHooks hooks;
    const std::string canvas_file = out.file("whole-canvas" + ext);
    hooks.before_calibrate = [&](const Image& canvas, const std::vector<std::uint8_t>& icc) {
        write_image(canvas_file, canvas, WriteOptions{job.hppi, job.vppi, icc});
    };
    const JobResult r = run_job(job, seq, prompt, hooks);
    const std::string print_file = out.file("whole-print" + ext);
    write_image(print_file, r.image, WriteOptions{job.hppi, job.vppi, r.icc_profile});
    return {test::read_file(print_file), test::read_file(canvas_file), r.lpic};
}

TEST(StreamJob, WritesTheBytesOfTheWholeImageRun) {
    struct Views {
        PixelFormat format;
        std::vector<std::string> outputs;
    };
    // JPEG takes every format but CMYK too (alpha dropped, 16 bits reduced) but is slower to
    // compare: it runs on two of them. CMYK prints are TIFF only.
    const std::vector<Views> views = {
        {test::kRGB8, {".tif", ".png", ".jpg"}},
        {PixelFormat{ColorType::RGBA, 16}, {".tif", ".png", ".jpeg"}},
        {test::kLA8, {".tiff", ".png"}},
        {test::kL16, {".TIF", ".png"}},
        {PixelFormat{ColorType::CMYK, 8}, {".tif"}},
    };
    for (const Views& v : views) {
        test::TempDir seq;
        write_views(seq, v.format);
        for (double hppi : {420.0, 480.0, 600.0}) {  // ratios 0.875, 1, 1.25
            for (const char* dir : {"LR", "RL"}) {
                const char* tpos = hppi == 480.0 ? "ec" : hppi == 420.0 ? "int" : "ext";
                const EngineJob job = job_at(hppi, dir, tpos, views_format(v.format));
                for (const std::string& ext : v.outputs) {
                    test::TempDir out;
                    const WholeFiles whole = whole_run(job, seq.path().string(), out, ext);
                    for (std::size_t band_rows : {std::size_t{0}, std::size_t{5}}) {
                        const std::string what = v.format.name() + " hppi " + std::to_string(hppi) +
                                                 " " + dir + " " + ext + " bands of " +
                                                 std::to_string(band_rows);
                        const StreamedOutput files{out.file("print" + ext),
                                                   out.file("canvas" + ext), band_rows};
                        test::ScriptedPrompt prompt;
                        const StreamedJob s =
                            stream_job(job, seq.path().string(), prompt, {}, files);
                        EXPECT_EQ(s.lpic, whole.lpic) << what;
                        EXPECT_EQ(s.direction, dir) << what;
                        ASSERT_TRUE(test::read_file(files.print) == whole.print) << what;
                        ASSERT_TRUE(test::read_file(files.uncalibrated) == whole.canvas) << what;
                    }
                }
            }
        }
    }
}

TEST(StreamJob, ReportsTheStagesAndWritesOnlyWhatItIsAsked) {
    test::TempDir seq;
    write_views(seq, test::kRGB8);
    test::TempDir out;
    std::vector<std::string> stages;
    JobRunHooks hooks;
    hooks.on_stage = [&](const std::string& s) { stages.push_back(s); };
    test::ScriptedPrompt prompt;
    const StreamedJob s = stream_job(job_at(600, "LR", "ext"), seq.path().string(), prompt, hooks,
                                     {out.file("p.tif"), "", 0});
    EXPECT_EQ(stages, (std::vector<std::string>{"Reading images...", "Creating canvas...",
                                                "Interlacing...", "Calibrating...", "Saving..."}));
    EXPECT_EQ(test::names_in(out.path()), std::vector<std::string>{"p.tif"});
    // 600 / (40 * 12) = 1.25: the 540-pixel canvas becomes 676 pixels wide.
    EXPECT_EQ(s.width, 676u);
    EXPECT_EQ(s.height, 55u);
    const DecodedImage print = read_image(out.file("p.tif"));
    EXPECT_EQ(print.image.width(), 676u);
}

TEST(StreamJob, AFailedWriteLeavesNoFileAndKeepsTheEarlierOne) {
    test::TempDir seq;
    write_views(seq, test::kRGB8);
    test::TempDir out;
    const std::string earlier = out.file("p.tif");
    test::write_file(earlier, "earlier print");
    test::ScriptedPrompt prompt;
    {
        test::FileSizeLimit limit(20000);  // the print is about 110 kB
        const std::string message = test::error_of([&] {
            stream_job(job_at(600, "LR", "ext"), seq.path().string(), prompt, {},
                       {earlier, out.file("c.png"), 7});
        });
        EXPECT_NE(message.find("File too large"), std::string::npos) << message;
    }
    EXPECT_EQ(test::read_file(earlier), "earlier print");
    EXPECT_EQ(test::names_in(out.path()), std::vector<std::string>{"p.tif"});
}

// The bands are computed while the views are read. A view that fails then ends the run with
// that view's error and no stage after the reading, as a run that reads first would; nothing
// is left at the print's name and the earlier print stays.
TEST(StreamJob, AViewFailingWhileBandsAreComputedEndsTheRunCleanly) {
    test::TempDir seq;
    write_views(seq, test::kRGB8);
    const std::string fifth = seq.file("5.png");
    const std::string whole = test::read_file(fifth);
    test::write_file(fifth, whole.substr(0, whole.size() * 2 / 3));
    test::TempDir out;
    const std::string earlier = out.file("p.tif");
    test::write_file(earlier, "earlier print");
    std::vector<std::string> said;
    JobRunHooks hooks;
    hooks.on_stage = [&](const std::string& s) { said.push_back(s); };
    hooks.on_warning = [&](const std::string& w) { said.push_back("warning: " + w); };
    for (std::size_t band_rows : {std::size_t{1}, std::size_t{0}}) {
        said.clear();
        test::ScriptedPrompt prompt;
        const std::string message = test::error_of([&] {
            stream_job(job_at(600, "RL", "ext"), seq.path().string(), prompt, hooks,
                       {earlier, out.file("c.png"), band_rows});
        });
        EXPECT_NE(message.find(fifth), std::string::npos) << message;
        EXPECT_EQ(said, std::vector<std::string>{"Reading images..."});
        EXPECT_EQ(test::read_file(earlier), "earlier print");
        EXPECT_EQ(test::names_in(out.path()), std::vector<std::string>{"p.tif"});
    }
}

// A cancel (the window's close) that comes while the views are read stops the run there, in
// both runs: no stage after the reading, nothing at the print's name, the earlier print kept.
TEST(StreamJob, ACancelWhileTheViewsAreReadStopsTheRunThere) {
    test::TempDir seq;
    write_views(seq, test::kRGB8);
    test::TempDir out;
    const std::string earlier = out.file("p.tif");
    test::write_file(earlier, "earlier print");
    struct CancelOnFirstReport final : Progress {
        CancelToken token;
        std::atomic<double> furthest{0.0};
        void update(double f) noexcept override {
            token.cancel();
            if (f > furthest.load())
                furthest.store(f);
        }
    };
    for (const bool streamed : {true, false}) {
        CancelOnFirstReport progress;
        std::vector<std::string> said;
        JobRunHooks hooks;
        hooks.on_stage = [&](const std::string& s) { said.push_back(s); };
        hooks.progress = &progress;
        hooks.cancel = &progress.token;
        test::ScriptedPrompt prompt;
        const auto run = [&] {
            if (streamed) {
                stream_job(job_at(600, "LR", "ext"), seq.path().string(), prompt, hooks,
                           {earlier, out.file("c.png"), 0});
            } else {
                run_job(job_at(600, "LR", "ext"), seq.path().string(), prompt, hooks);
            }
        };
        EXPECT_THROW(run(), Cancelled) << streamed;
        EXPECT_EQ(said, std::vector<std::string>{"Reading images..."}) << streamed;
        EXPECT_LT(progress.furthest.load(), 0.5) << streamed;  // not read to the end first
        EXPECT_EQ(test::read_file(earlier), "earlier print");
        EXPECT_EQ(test::names_in(out.path()), std::vector<std::string>{"p.tif"});
    }
}

// A writer that keeps nothing and counts the rows it is given into `rows`; once `cancel_at`
// rows have come it cancels the run, as a window's close would while the print goes out.
class CountingWriter final : public ImageWriter {
  public:
    CountingWriter(std::size_t width, std::size_t height, PixelFormat format, CancelToken& cancel,
                   std::size_t cancel_at, std::atomic<std::size_t>& rows)
        : ImageWriter("counted", width, height, format),
          cancel_(cancel),
          cancel_at_(cancel_at),
          rows_(rows) {}

  private:
    void append_rows(const std::uint8_t*, std::size_t count, std::size_t) override {
        rows_ += count;
        if (rows_ >= cancel_at_) {
            cancel_.cancel();
        }
    }
    void complete() override {}

    CancelToken& cancel_;
    std::size_t cancel_at_;
    std::atomic<std::size_t>& rows_;
};

// A cancel while the bands go out stops the run at the next band, not at the end of all
// bands: no row reaches the print after it, the run ends with Cancelled and leaves no file.
// 410 bands of one row, cancelled after 10, whether the bands overlap the reading (PNG views)
// or follow it (views that need converting are read first).
TEST(StreamJob, ACancelWhileTheBandsGoOutStopsAtTheNextBand) {
    for (const bool overlapping : {true, false}) {
        SCOPED_TRACE(overlapping ? "bands while reading" : "bands after reading");
        test::TempDir seq;
        for (int i = 1; i <= 6; ++i) {
            // A CMYK view among RGB ones is converted, so the views are read before the bands.
            const PixelFormat f =
                i == 4 && !overlapping ? PixelFormat{ColorType::CMYK, 8} : test::kRGB8;
            write_image(seq.file(std::to_string(i) + ".tif"),
                        test::random_image(40, 30, f, static_cast<std::uint32_t>(i)), {});
        }
        EngineJob job = job_at(600, "LR", "ext", "tif");
        job.fh = 100;  // 394 frame rows and 16 of margins
        test::TempDir out;
        CancelToken cancel;
        std::atomic<std::size_t> rows{0};
        std::size_t height = 0;
        StreamedOutput files{"", out.file("canvas.tif"), 1};
        files.open_print = [&](std::size_t w, std::size_t h, PixelFormat f, const WriteOptions&) {
            height = h;
            return std::unique_ptr<ImageWriter>(
                std::make_unique<CountingWriter>(w, h, f, cancel, 10, rows));
        };
        JobRunHooks hooks;
        hooks.cancel = &cancel;
        test::ScriptedPrompt prompt;
        EXPECT_THROW(stream_job(job, seq.path().string(), prompt, hooks, files), Cancelled);
        EXPECT_EQ(height, 410u);
        EXPECT_EQ(rows.load(), 10u);
        EXPECT_EQ(test::names_in(out.path()), std::vector<std::string>{});
    }
}

// When the bands overlap the reading they may all be done before the stages after the reading
// are announced: their progress is held for "Calibrating...", so the user sees the stage's
// share, never the bands' share under "Creating canvas..." or "Interlacing...", and the stage
// is heard to end. The announcement of "Creating canvas..." here waits until every row is out.
TEST(StreamJob, TheBandsProgressIsHeardInItsOwnStage) {
    test::TempDir seq;
    write_views(seq, test::kRGB8);
    const EngineJob job = job_at(600, "RL", "ext");
    test::TempDir out;
    std::atomic<std::size_t> rows{0};
    std::size_t height = 0;
    CancelToken never;
    StreamedOutput files{"", "", 1};
    files.open_print = [&](std::size_t w, std::size_t h, PixelFormat f, const WriteOptions&) {
        height = h;
        return std::unique_ptr<ImageWriter>(
            std::make_unique<CountingWriter>(w, h, f, never, h + 1, rows));
    };
    struct Heard final : Progress {
        std::mutex mutex;
        std::string stage;
        std::vector<std::pair<std::string, double>> heard;
        void update(double f) noexcept override {
            const std::lock_guard<std::mutex> lock(mutex);
            heard.emplace_back(stage, f);
        }
    } progress;
    JobRunHooks hooks;
    hooks.progress = &progress;
    hooks.on_stage = [&](const std::string& s) {
        {
            const std::lock_guard<std::mutex> lock(progress.mutex);
            progress.stage = s;
        }
        if (s == "Creating canvas...") {
            for (int i = 0; i < 500 && rows.load() < height; ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    };
    test::ScriptedPrompt prompt;
    stream_job(job, seq.path().string(), prompt, hooks, files);
    ASSERT_EQ(rows.load(), height);
    std::vector<double> calibrating;
    for (const auto& [stage, f] : progress.heard) {
        EXPECT_TRUE(stage == "Reading images..." || stage == "Calibrating...")
            << f << " heard during " << stage;
        if (stage == "Calibrating...") {
            calibrating.push_back(f);
        }
    }
    ASSERT_FALSE(calibrating.empty());
    EXPECT_EQ(calibrating.back(), 1.0);
}

// Everything a run said, in order, and how it ended.
std::vector<std::string> said_by(const std::function<void(const JobRunHooks&)>& run) {
    std::vector<std::string> said;
    JobRunHooks hooks;
    hooks.on_stage = [&](const std::string& s) { said.push_back(s); };
    hooks.on_colour_note = [&](const std::string& s) { said.push_back("note: " + s); };
    hooks.on_warning = [&](const std::string& s) { said.push_back("warning: " + s); };
    try {
        run(hooks);
        said.push_back("done");
    } catch (const Error& e) {
        said.push_back(std::string("failed: ") + e.what());
    }
    return said;
}

// A sequence that fails part-way says the same in the streamed run as in the whole one: the
// stages, the messages of the views before the failing one in strip order (view 3 stretched
// to view 1's shape; the colour notes of the RGB views after the CMYK element 0 when the
// last file comes first), and the failure, wherever the streamed run meets it (a header it
// cannot read while it prepares, the rows while the bands are computed).
TEST(StreamJob, AFailingSequenceSaysWhatTheWholeRunSays) {
    struct Case {
        const char* what;
        std::string broken;  // the bytes of 4.tif
    };
    const std::string tiff = [] {
        test::TempDir d;
        write_image(d.file("v.tif"), test::random_image(40, 30, test::kRGB8, 4), {});
        return test::read_file(d.file("v.tif"));
    }();
    const Case cases[] = {
        {"no image at all", "not an image at all"},
        {"a header and no rows", tiff.substr(0, tiff.size() / 3)},
        {"a readable view", tiff},
    };
    for (const Case& c : cases) {
        for (const char* direction : {"LR", "RL"}) {
            SCOPED_TRACE(std::string(c.what) + ", " + direction);
            test::TempDir seq;
            for (int i = 1; i <= 6; ++i) {
                write_image(
                    seq.file(std::to_string(i) + ".tif"),
                    test::random_image(i == 3 ? 30 : 40, 30,
                                       i == 6 ? PixelFormat{ColorType::CMYK, 8} : test::kRGB8,
                                       static_cast<std::uint32_t>(i)),
                    {});
            }
            test::write_file(seq.file("4.tif"), c.broken);
            const EngineJob job = job_at(600, direction, "ext", "tif");
            test::TempDir out;
            const std::vector<std::string> whole = said_by([&](const JobRunHooks& hooks) {
                test::ScriptedPrompt prompt;
                run_job(job, seq.path().string(), prompt, hooks);
            });
            const std::vector<std::string> streamed = said_by([&](const JobRunHooks& hooks) {
                test::ScriptedPrompt prompt;
                stream_job(job, seq.path().string(), prompt, hooks, {out.file("p.tif")});
            });
            std::vector<std::string> want = whole;
            if (want.back() == "done") {
                want.insert(want.end() - 1, "Saving...");  // the streamed run's own stage
            }
            EXPECT_EQ(streamed, want);
            EXPECT_GE(whole.size(), 3u);  // a stage, a message and the end at least
        }
    }
}

}  // namespace
}  // namespace trelmo
