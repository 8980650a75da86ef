// The engine's long stages tell how far they are: every fraction they report lies between 0
// and 1, the last of a stage's work is 1, and a stage that works in order never goes back.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "imaging/codecs/codec.h"
#include "seq2print/calibration/calibrate_in_place.h"
#include "seq2print/canvas/strip_interlace.h"
#include "seq2print/sequence/readim.h"
#include "support/recording_progress.h"
#include "support/test_support.h"

namespace trelmo {
namespace {

const PixelFormat kRGB8{ColorType::RGB, 8};

TEST(EngineProgress, ReadingReportsTheRowsOfEachImageOfTheSequence) {
    test::TempDir dir;
    for (int i = 1; i <= 4; ++i) {
        write_image(dir.file(std::to_string(i) + ".png"),
                    test::random_image(40, 30, kRGB8, static_cast<std::uint32_t>(i)), {});
    }
    test::ScriptedPrompt prompt;
    test::RecordingProgress progress;
    const SequenceImages seq =
        readim(20, 15, 40, 100, "png", "LR", dir.path().string(), prompt, {}, progress);
    ASSERT_EQ(seq.images.size(), 4u);
    // The views are read concurrently: their rows are told in any order, and the reading
    // ends at 1.
    const std::vector<double> seen = progress.seen();
    ASSERT_GE(seen.size(), 4u);
    EXPECT_EQ(seen.back(), 1.0);
    EXPECT_EQ(*std::max_element(seen.begin(), seen.end()), 1.0);
    EXPECT_GE(*std::min_element(seen.begin(), seen.end()), 0.0);
}

TEST(EngineProgress, LongStagesEndAtOneAndStayWithinRange) {
    test::TempDir dir;
    const Image picture = test::random_image(300, 700, kRGB8, 3);
    // Written about 4 MiB at a time: this print goes out in two parts.
    const Image large = test::random_image(1500, 1200, kRGB8, 4);
    struct Case {
        std::string what;
        bool in_order;  // the stage reports from one thread, in order
        std::function<void(Progress&)> run;
    };
    const std::vector<Case> cases = {
        {"laying strips", false,
         [](Progress& p) {
             Image canvas(1300, 700, kRGB8);
             const std::vector<Image> seq = {test::random_image(300, 700, kRGB8, 1),
                                             test::random_image(300, 700, kRGB8, 2)};
             interlace(canvas, seq, 2, 10, 0, p);
         }},
        {"calibrating", true,
         [&picture](Progress& p) {
             Image canvas = picture;
             calibrate_in_place(canvas, 300.0, 311.0, p);
         }},
        {"writing a TIFF", true,
         [&](Progress& p) {
             write_image(dir.file("print.tif"), large, {300, 100, {}}, p);
         }},
        {"writing a PNG", true,
         [&](Progress& p) {
             write_image(dir.file("print.png"), large, {300, 100, {}}, p);
         }},
        {"writing a JPEG", true,
         [&](Progress& p) {
             write_image(dir.file("print.jpg"), large, {300, 100, {}}, p);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::RecordingProgress progress;
        c.run(progress);
        const std::vector<double> seen = progress.seen();
        ASSERT_FALSE(seen.empty());
        for (double f : seen) {
            EXPECT_GE(f, 0.0);
            EXPECT_LE(f, 1.0);
        }
        EXPECT_EQ(*std::max_element(seen.begin(), seen.end()), 1.0);
        if (c.in_order) {
            EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
            EXPECT_EQ(seen.back(), 1.0);
        }
        EXPECT_GT(seen.size(), 1u) << "a long stage reports along the way, not only at its end";
    }
}

}  // namespace
}  // namespace trelmo
