// The job run shared by both front ends: the steps of a target, the memory estimate, the
// stage order, and a whole run on a small sequence.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/error.h"
#include "imaging/codecs/codec.h"
#include "imaging/colour_management.h"
#include "seq2print/canvas/interlace.h"
#include "seq2print/run/job_run.h"
#include "seq2print/sequence/readim.h"
#include "support/pixel_test_util.h"
#include "support/test_support.h"
#include "support/worked_job.h"

namespace trelmo {
namespace {

using test::kRGB8;

// The step count is half of hppi / lpic, truncated, raised to at least 7 and made odd by adding
// one: 960 / 60 / 2 = 8 gives 9, while 790 / 50 / 2 = 7.9 stays at 7.
TEST(TargetSteps, OddAndAtLeastSeven) {
    struct Case {
        double hppi, lpic;
        int nsteps;
    };
    const std::vector<Case> cases = {
        {960, 60, 9},                     // 8 made odd
        {720, 100, 7},                    // 3.6 raised to 7
        {790, 50, 7},                     // 7.9 truncated
        {600, 30, 11},                    // 10 made odd
        {150, 5, 15},  {1440, 62.3, 11},  // 11.56 truncated
    };
    for (const Case& c : cases) {
        EXPECT_EQ(target_steps(c.hppi, c.lpic), c.nsteps) << c.hppi << " / " << c.lpic;
    }
    // The quotient is far beyond any integer type, so an error is expected in place of a
    // conversion with no defined result.
    EXPECT_THROW(target_steps(1e300, 5), Error);
}

TEST(MemoryEstimate, ThreeBytesPerFramePixelOverTheMargin) {
    EngineJob job;
    job.hppi = 600;
    job.vppi = 100;
    job.fw = 20;  // 472 (from 472.44)
    job.fh = 10;  // 39 (from 39.37)
    // Each side is truncated to whole pixels before the two are multiplied; 472.44 * 39.37
    // multiplied first would give about 18600, not 18408.
    EXPECT_EQ(frame_pixel_count(job), 472 * 39);
    EXPECT_DOUBLE_EQ(memory_estimate_bytes(472 * 39), 61360.0);  // 55224 bytes / 0.9
    EXPECT_EQ(memory_estimate_bytes(0), 0.0);
    // Each side alone, about 2.4e18 and 3.9e17 pixels, still fits 64 bits; it is their product
    // that overflows.
    job.fw = 1e17;
    job.fh = 1e17;
    EXPECT_THROW(frame_pixel_count(job), Error);
}

// A sequence of solid images with distinct colours, 400 x 300.
void write_views(const test::TempDir& dir, int n) {
    for (int i = 1; i <= n; ++i) {
        // Holds up to n = 12 (v = 240); from 13 on, v passes 255, the 8-bit maximum, and 255 - v
        // wraps around.
        const auto v = static_cast<std::uint16_t>(20 * i);
        write_image(dir.file(std::to_string(i) + ".png"),
                    Image(400, 300, kRGB8, Color{v, 100, static_cast<std::uint16_t>(255 - v), 0}),
                    WriteOptions{});
    }
}

TEST(RunJob, StagesRunInOrderWithTheirHooks) {
    test::TempDir dir;
    write_views(dir, 6);
    std::vector<std::string> events;
    std::size_t canvas_width = 0;
    JobRunHooks hooks;
    // All the hooks append to one list, so the test fixes their order relative to each other and
    // not just within each hook.
    hooks.on_stage = [&](const std::string& s) { events.push_back(s); };
    hooks.after_read = [&] { events.push_back("after_read"); };
    // Called after "Calibrating..." is announced but before the canvas is resampled, so the width
    // seen here is still the uncalibrated 540.
    hooks.before_calibrate = [&](const Image& canvas, const std::vector<std::uint8_t>&) {
        events.push_back("before_calibrate");
        canvas_width = canvas.width();
    };
    test::ScriptedPrompt prompt;
    const JobResult r = run_job(test::worked_job(), dir.path().string(), prompt, hooks);
    EXPECT_EQ(events,
              (std::vector<std::string>{"Reading images...", "after_read", "Creating canvas...",
                                        "Interlacing...", "Calibrating...", "before_calibrate"}));
    EXPECT_EQ(canvas_width, 540u);  // 45 cells of 12: "ext" with nsteps 7
    EXPECT_EQ(r.direction, "LR");
    // 39 frame rows plus 8 margin rows above and below; calibration changes the width only.
    EXPECT_EQ(r.image.height(), 55u);
    EXPECT_EQ(r.image.format(), kRGB8);
    // 600 / (40 * 12) = 1.25: halves of 270 become 338 (p2 675), the factor 675 / 540.
    EXPECT_EQ(r.image.width(), 676u);
    // The pitch follows the factor 675 / 540, not the final width: a cell becomes 15 pixels and
    // 600 / 15 = 40, where 676 would give about 39.94.
    EXPECT_DOUBLE_EQ(r.lpic, (1.0 / (12.0 * 675.0 / 540.0)) * 600.0);
}

TEST(RunJob, EqualsTheStagesCalledOneByOne) {
    test::TempDir dir;
    write_views(dir, 6);
    // This file in the folder is what makes the run ask about the direction; the scripted answer
    // below then overrides the job's own.
    test::write_file(dir.file("RL.txt"), "");
    EngineJob job = test::worked_job();
    job.tpos = "ec";
    job.fh = 12;
    test::ScriptedPrompt prompt;
    prompt.answers = {true};  // switch to right-to-left
    const JobResult r = run_job(job, dir.path().string(), prompt, {});
    EXPECT_EQ(r.direction, "RL");
    ASSERT_EQ(prompt.questions.size(), 1u);

    test::ScriptedPrompt quiet;
    SequenceImages seq = readim(20, 12, 40, 100, "png", "RL", dir.path().string(), quiet);
    // Interlace takes the frame height before the width (12, 20), the reverse of readim above. The
    // 7 is the step count for 600 / 40 / 2 = 7.5.
    Interlace inter(40, 6, kRGB8, 12, 20, 2, 600, 100, "ec", 7, quiet);
    inter.paste_targets(7, 1, 1);
    inter.interlace(seq.images);
    // Has to come last: it rescales the laid canvas and updates lpic, and both are compared below.
    inter.calibrate(40, 600);
    EXPECT_EQ(r.image, inter.im);
    EXPECT_EQ(r.lpic, inter.lpic);
}

TEST(RunJob, SequenceTooLongForTheDensityEndsAfterOneBox) {
    test::TempDir dir;
    write_views(dir, 12);
    EngineJob job = test::worked_job();
    // Less than half a pixel per image rounds to none, so the canvas cannot be sized. The views
    // are read by then, hence the two stages expected below.
    job.hppi = 200;  // 200 / 40 / 12 = 0.42
    test::ScriptedPrompt prompt;
    std::vector<std::string> stages;
    JobRunHooks hooks;
    hooks.on_stage = [&](const std::string& s) { stages.push_back(s); };
    EXPECT_THROW(run_job(job, dir.path().string(), prompt, hooks), EndRequest);
    // Stops the test here if no box was shown, since the next check indexes the first entry.
    ASSERT_EQ(prompt.errors.size(), 1u);
    EXPECT_EQ(prompt.errors[0],
              (std::pair<std::string, std::string>{
                  "Error", "Sequence too long for the specified printing pixel density."}));
    EXPECT_EQ(stages, (std::vector<std::string>{"Reading images...", "Creating canvas..."}));
}

TEST(RunJob, FolderWithoutImagesEndsAfterOneBox) {
    test::TempDir dir;
    test::ScriptedPrompt prompt;
    // The message has already been shown when EndRequest arrives, so a caller that catches it has
    // nothing more to report.
    EXPECT_THROW(run_job(test::worked_job(), dir.path().string(), prompt, {}), EndRequest);
    ASSERT_EQ(prompt.errors.size(), 1u);
    EXPECT_EQ(prompt.errors[0].second, "No sequence images in folder! Check images format.");
}

// Only file 2 carries a profile, so the profile returned tells which file became element 0.
TEST(RunJob, KeepsTheProfileOfElementZero) {
    test::TempDir dir;
    WriteOptions with_profile;
    with_profile.icc_profile = srgb_profile();
    write_image(dir.file("1.tif"), Image(400, 300, kRGB8, Color{9, 9, 9, 0}), WriteOptions{});
    write_image(dir.file("2.tif"), Image(400, 300, kRGB8, Color{7, 7, 7, 0}), with_profile);
    EngineJob job = test::worked_job();
    job.imformat = "tif";
    test::ScriptedPrompt prompt;
    JobRunHooks hooks;
    std::vector<std::uint8_t> canvas_profile;
    hooks.before_calibrate = [&](const Image&, const std::vector<std::uint8_t>& icc) {
        canvas_profile = icc;
    };
    EXPECT_EQ(run_job(job, dir.path().string(), prompt, hooks).icc_profile,
              with_profile.icc_profile);                  // "LR": element 0 is file 2
    EXPECT_EQ(canvas_profile, with_profile.icc_profile);  // what --uncalibrated writes
    job.direction = "RL";
    // Right-to-left makes file 1 element 0; it has no profile, and none is borrowed from the other
    // view.
    EXPECT_TRUE(run_job(job, dir.path().string(), prompt, {}).icc_profile.empty());
}

}  // namespace
}  // namespace trelmo
