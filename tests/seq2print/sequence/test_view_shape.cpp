// The run's warnings about its views: a view of another shape than view 1 is stretched to it,
// and more views than the print's whole pixels per lens blend into each other. Both come from
// the engine, through the run's warnings, in both runs (whole and streamed) and in strip order.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "imaging/codecs/codec.h"
#include "seq2print/canvas/lens_pixels.h"
#include "seq2print/run/job_run.h"
#include "seq2print/sequence/view_shape.h"
#include "support/codec_fixtures.h"
#include "support/pixel_test_util.h"
#include "support/test_support.h"
#include "support/worked_job.h"

namespace trelmo {
namespace {

TEST(ViewShape, StretchedWhenTheAspectDiffersByMoreThanOnePercentOrASideByMoreThanOnePixel) {
    struct Case {
        ImageSize view;
        ImageSize first;
        bool stretched;
    };
    const Case cases[] = {
        {{400, 300}, {400, 300}, false},
        {{800, 600}, {400, 300}, false},      // the same aspect at twice the size
        {{200, 150}, {400, 300}, false},      // and at half
        {{400, 301}, {400, 300}, false},      // one pixel on a side, 0.3 %
        {{6000, 3999}, {6000, 4000}, false},  // one pixel: rounding
        {{6000, 3998}, {6000, 4000}, true},   // two pixels, though only 0.05 %
        {{3999, 4000}, {4000, 4000}, false},
        {{3998, 4000}, {4000, 4000}, true},
        {{100, 51}, {100, 50}, true},  // one pixel, but 2 %
        {{100, 50}, {100, 51}, true},
        {{300, 400}, {400, 300}, true},      // turned
        {{1010, 1000}, {1000, 1000}, true},  // ten pixels, exactly 1 % and more than a pixel
        {{0, 0}, {400, 300}, false},         // nothing read: the reading itself says why
    };
    for (const Case& c : cases) {
        EXPECT_EQ(stretched_to(c.view, c.first), c.stretched)
            << c.view.width << " x " << c.view.height << " against " << c.first.width << " x "
            << c.first.height;
    }
}

TEST(ViewShape, TheWarningNamesBothViewsAndTheirSizes) {
    EXPECT_EQ(stretched_view_warning("/s/3.png", {400, 200}, "/s/1.png", {400, 300}),
              "The view \"/s/3.png\" (400 x 200 pixels) is of another shape than view 1 "
              "\"/s/1.png\" (400 x 300 pixels) and is stretched to view 1's shape.");
}

TEST(ViewCount, MoreViewsThanWholePixelsPerLensAreWarnedOfInOneText) {
    // 300 / 49 = 6.1 print pixels per lens: 6 whole ones.
    EXPECT_FALSE(view_count_warning(6, 300, 49));
    EXPECT_EQ(view_count_warning(7, 300, 49),
              "7 views are more than the print's 6 whole pixels per lens; at print they blend "
              "into each other.");
    EXPECT_FALSE(view_count_warning(15, 600, 40));
    EXPECT_TRUE(view_count_warning(16, 600, 40));
}

// What a run said, stages and warnings, in order.
struct Said {
    std::vector<std::string> lines;
};

JobRunHooks saying(Said& said) {
    JobRunHooks hooks;
    hooks.on_stage = [&said](const std::string& s) { said.lines.push_back(s); };
    hooks.on_warning = [&said](const std::string& w) { said.lines.push_back("warning: " + w); };
    return hooks;
}

// Both runs of `job` on `dir`, each to its end: what each said.
std::vector<Said> run_both(const EngineJob& job, const test::TempDir& dir) {
    std::vector<Said> both(2);
    test::ScriptedPrompt prompt;
    run_job(job, dir.path().string(), prompt, saying(both[0]));
    test::TempDir out;
    stream_job(job, dir.path().string(), prompt, saying(both[1]),
               StreamedOutput{out.file("print.tif")});
    return both;
}

std::vector<std::string> warnings_of(const Said& said) {
    std::vector<std::string> w;
    for (const std::string& line : said.lines) {
        if (line.rfind("warning: ", 0) == 0) {
            w.push_back(line);
        }
    }
    return w;
}

std::string stretched(const test::TempDir& dir, const std::string& name, ImageSize view,
                      ImageSize first, const std::string& first_name = "1.png") {
    return "warning: " + stretched_view_warning(dir.file(name), view, dir.file(first_name), first);
}

// Views of file 1's aspect at another size are scaled, not stretched; views of another aspect
// are warned of, each once, in strip order ("LR": the last file first), and the run goes on.
TEST(ViewShape, EveryRunWarnsOfEachStretchedViewInStripOrder) {
    test::TempDir dir;
    const ImageSize sizes[] = {{40, 30}, {80, 60}, {40, 25}, {41, 30}, {40, 30}};
    for (int i = 0; i < 5; ++i) {
        write_image(dir.file(std::to_string(i + 1) + ".png"),
                    test::random_image(sizes[i].width, sizes[i].height, test::kRGB8,
                                       static_cast<std::uint32_t>(i)),
                    WriteOptions{});
    }
    const std::string view3 = stretched(dir, "3.png", {40, 25}, {40, 30});
    const std::string view4 = stretched(dir, "4.png", {41, 30}, {40, 30});
    for (const std::string direction : {"LR", "RL"}) {
        SCOPED_TRACE(direction);
        EngineJob job = test::worked_job();
        job.direction = direction;
        const std::vector<std::string> want = direction == std::string("LR")
                                                  ? std::vector<std::string>{view4, view3}
                                                  : std::vector<std::string>{view3, view4};
        for (const Said& said : run_both(job, dir)) {
            EXPECT_EQ(warnings_of(said), want);
        }
    }
}

// A view is compared upright: a turned view whose upright shape is view 1's is not stretched,
// one stored in view 1's shape but turned by its Orientation tag is.
TEST(ViewShape, ViewsAreComparedUprightByTheirOrientation) {
    const auto black = [](std::uint32_t x, std::uint32_t y) { return (x + y) % 3 == 0; };
    struct Case {
        std::uint32_t width, height;  // as stored
        int orientation;
        bool warned;
    };
    const Case cases[] = {{30, 40, 6, false}, {40, 30, 6, true}, {40, 30, 3, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height) + " turned " +
                     std::to_string(c.orientation));
        test::TempDir dir;
        test::write_g4_tiff(dir.file("1.tif"), 40, 30, 1, black);
        test::write_g4_tiff(dir.file("2.tif"), c.width, c.height, c.orientation, black);
        EngineJob job = test::worked_job();
        job.imformat = "tif";
        const std::vector<std::string> want =
            c.warned
                ? std::vector<std::string>{stretched(dir, "2.tif", {30, 40}, {40, 30}, "1.tif")}
                : std::vector<std::string>{};
        for (const Said& said : run_both(job, dir)) {
            EXPECT_EQ(warnings_of(said), want);
        }
    }
}

// The count is warned of once, after "Reading images..." and before any view's warning; a
// sequence too long for one print pixel per view is refused by the run instead.
TEST(ViewCount, BothRunsWarnOfMoreViewsThanWholePixelsPerLensBeforeTheViews) {
    for (const int views : {15, 16, 31}) {
        SCOPED_TRACE(views);
        test::TempDir dir;
        for (int i = 1; i <= views; ++i) {
            write_image(dir.file(std::to_string(i) + ".png"),
                        test::random_image(i == 2 ? 20 : 40, 30, test::kRGB8,
                                           static_cast<std::uint32_t>(i)),
                        WriteOptions{});
        }
        const std::string view2 = stretched(dir, "2.png", {20, 30}, {40, 30});
        if (views == 31) {
            // 600 / 40 / 31 rounds to no print pixel per view.
            test::ScriptedPrompt prompt;
            Said said;
            EXPECT_THROW(run_job(test::worked_job(), dir.path().string(), prompt, saying(said)),
                         EndRequest);
            EXPECT_EQ(warnings_of(said), std::vector<std::string>{view2});
            continue;
        }
        const std::vector<std::string> want =
            views == 15
                ? std::vector<std::string>{"Reading images...", view2}
                : std::vector<std::string>{"Reading images...",
                                           "warning: " + *view_count_warning(16, 600, 40), view2};
        for (const Said& said : run_both(test::worked_job(), dir)) {
            ASSERT_GE(said.lines.size(), want.size());
            EXPECT_EQ(std::vector<std::string>(
                          said.lines.begin(),
                          said.lines.begin() + static_cast<std::ptrdiff_t>(want.size())),
                      want);
        }
    }
}

}  // namespace
}  // namespace trelmo
