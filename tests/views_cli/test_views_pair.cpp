// trelmo-views for a stereo pair: a rendered pair (and the same streams in an MPO) to views,
// with the aligner's report and the search's reach said, the depth map it writes, and the
// refusals: --focus with a pair, the same picture twice, two unrelated pictures. (The views'
// quality against true views is tested in tests/disparity.)
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "imaging/codecs/codec.h"
#include "support/mpo_fixture.h"
#include "support/test_support.h"
#include "views/true_scene.h"
#include "views_cli/views_options.h"
#include "views_cli/views_run.h"

namespace trelmo {
namespace {

namespace fs = std::filesystem;

constexpr double kBaseline = 16.0;

test::TrueScene scene() {
    test::TrueScene s{320, 200, 0.4, {}};
    const auto everywhere = [](double, double) { return true; };
    s.planes.push_back({0.1, 0.0, everywhere, test::noise_texture({120, 120, 110}, 3.0, 70, 21)});
    s.planes.push_back({0.9, 0.0, test::box(150.5, 230.2, 60.3, 150.7),
                        test::noise_texture({90, 80, 180}, 2.5, 60, 22)});
    return s;
}

struct PairRun {
    int status = -1;
    std::string out;
    std::string err;
};

PairRun views(const std::vector<std::string>& args) {
    PairRun r;
    std::ostringstream out;
    std::ostringstream err;
    try {
        r.status = run_views(parse_views_options(args), out, err);
    } catch (const ViewsUsageError& e) {
        r.status = 2;
        err << e.what();
    }
    r.out = out.str();
    r.err = err.str();
    return r;
}

struct Pair {
    test::TempDir dir;
    test::TrueScene s = scene();
    std::string left = dir.file("left.png");
    std::string right = dir.file("right.png");
    Pair() {
        write_image(left, s.view(kBaseline / 2), WriteOptions{});
        write_image(right, s.view(-kBaseline / 2), WriteOptions{});
    }
};

// The aligned pair's size from the aligner's report line "cropped to W x H at ...".
std::pair<std::size_t, std::size_t> aligned_size(const std::string& err) {
    const std::size_t at = err.find("cropped to ");
    if (at == std::string::npos) {
        return {0, 0};
    }
    std::size_t w = 0;
    std::size_t h = 0;
    std::sscanf(err.c_str() + at, "cropped to %zu x %zu", &w, &h);
    return {w, h};
}

TEST(ViewsPair, APairBecomesViewsWithTheAlignersReportAndTheSearchSaid) {
    const Pair p;
    const std::string out = p.dir.file("out");
    const PairRun r = views({"--pair", p.left, p.right, out, "--views", "3"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("3 views in"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("key subject at"), std::string::npos) << r.out;
    EXPECT_NE(r.err.find("frame 1 (left.png): reference"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("frame 2 (right.png): vertical offset"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("The disparity search reaches 16 px"), std::string::npos) << r.err;
    EXPECT_EQ(test::names_in(out), (std::vector<std::string>{"1.png", "2.png", "3.png", "LR.txt"}));
    // The views keep the aligned pair's size (cropped to what both cover, as the report says).
    const Image middle = read_image(out + "/2.png").image;
    const auto [w, h] = aligned_size(r.err);
    EXPECT_EQ(middle.width(), w);
    EXPECT_EQ(middle.height(), h);
    EXPECT_GT(w, 280u);
    // Between the cameras what one picture's edge leaves uncovered the other shows: --crop
    // takes nothing off.
    const PairRun cropped =
        views({"--pair", p.left, p.right, p.dir.file("cropped"), "--views", "3", "--crop"});
    ASSERT_EQ(cropped.status, 0) << cropped.err;
    EXPECT_NE(cropped.err.find("the widest shift is 0 px to each side."), std::string::npos)
        << cropped.err;
    EXPECT_EQ(read_image(p.dir.file("cropped") + "/2.png").image.width(), middle.width());
}

TEST(ViewsPair, FocusWithAPairIsAUsageErrorNamingKey) {
    for (const auto& opt : {std::vector<std::string>{"--focus", "0.5"},
                            std::vector<std::string>{"--focus-at", "3,4"}}) {
        std::vector<std::string> args = {"--pair", "a.png", "b.png", "out"};
        args.insert(args.end(), opt.begin(), opt.end());
        const PairRun r = views(args);
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err.find("--key"), std::string::npos) << r.err;
    }
}

TEST(ViewsPair, TheSamePictureTwiceIsRefusedAndNothingIsWritten) {
    const Pair p;
    const PairRun r = views({"--pair", p.left, p.left, p.dir.file("out")});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("the same picture"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(p.dir.file("out")));
}

TEST(ViewsPair, TwoUnrelatedPicturesAreRefusedAndNothingIsWritten) {
    const Pair p;
    test::TrueScene other = scene();
    other.planes[0].colour = test::noise_texture({120, 120, 110}, 3.0, 70, 99);
    other.planes[1].colour = test::noise_texture({90, 80, 180}, 2.5, 60, 98);
    const std::string unrelated = p.dir.file("other.png");
    write_image(unrelated, other.view(0.0), WriteOptions{});
    const PairRun r = views({"--pair", p.left, unrelated, p.dir.file("out")});
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_FALSE(fs::exists(p.dir.file("out")));
}

TEST(ViewsPair, WriteDepthGivesAWhiteNearMapAndTheOptionsThatReproduceIt) {
    const Pair p;
    const std::string map = p.dir.file("depth.png");
    const PairRun r = views({"--pair", p.left, p.right, p.dir.file("out"), "--write-depth", map});
    ASSERT_EQ(r.status, 0) << r.err;
    const Image d = read_image(map).image;
    ASSERT_EQ(d.format(), (PixelFormat{ColorType::L, 16}));
    const auto at = [&](std::size_t x, std::size_t y) {
        return reinterpret_cast<const std::uint16_t*>(d.row(y))[x];
    };
    EXPECT_GT(at(d.width() / 2 + 30, 100), 60000);  // on the near box
    EXPECT_LT(at(20, 20), 5000);                    // the far plane
    // The true range: the box at 0.8 * 16 = 12.8 px before the far plane; the key subject (the
    // median of the central fifth) on the box, the nearest depth.
    const std::size_t at_parallax = r.out.find("--parallax ");
    const std::size_t at_focus = r.out.find("--focus ");
    ASSERT_NE(at_parallax, std::string::npos) << r.out;
    ASSERT_NE(at_focus, std::string::npos) << r.out;
    EXPECT_NEAR(std::stod(r.out.substr(at_parallax + 11)), 12.8, 0.5) << r.out;
    EXPECT_NEAR(std::stod(r.out.substr(at_focus + 8)), 1.0, 0.03) << r.out;
}

TEST(ViewsPair, AnMpoGivesTheViewsOfItsFirstTwoStreams) {
    const Pair p;
    std::vector<test::MpoImage> images;
    for (const std::string& f : {p.left, p.right}) {
        const std::string jpg = f + ".jpg";
        write_image(jpg, read_image(f).image, WriteOptions{});
        images.push_back(test::MpoImage{test::read_file(jpg), 0x020002,
                                        static_cast<std::uint32_t>(images.size() + 1)});
    }
    test::write_file(p.dir.file("pair.mpo"), test::mpo_file(images));
    const PairRun r = views({"--mpo", p.dir.file("pair.mpo"), p.dir.file("out"), "--views", "4"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(test::names_in(p.dir.file("out")),
              (std::vector<std::string>{"1.png", "2.png", "3.png", "4.png", "LR.txt"}));
}

}  // namespace
}  // namespace trelmo
namespace trelmo {
namespace {

TEST(ViewsPair, AJobWarnsOfAStepWiderThanTheLensStepWithTheCountThatKeepsItWithin) {
    const Pair p;
    test::write_file(p.dir.file("job.txt"),
                     "hppi:600.0\nvppi:300.0\nlpic:40.0\nfw:30.0\nfh:20.0\nmarginh:2.0\n"
                     "Sequence direction:LR\nImages format:tif\nAlignment pattern position:ext\n");
    // 30 mm at 40 lenses per inch over the 311 aligned columns: 6.6 px per lens; 15 views (the
    // print's whole pixels per lens) move the box 12.9 / 14 = 0.92 px, 0.14 lens widths, per step.
    const PairRun wide = views({"--pair", p.left, p.right, p.dir.file("a"), "--job",
                                p.dir.file("job.txt"), "--lens-step", "0.1"});
    ASSERT_EQ(wide.status, 0) << wide.err;
    EXPECT_NE(wide.err.find("lens widths between successive views, more than 0.1; 21 views"),
              std::string::npos)
        << wide.err;
    EXPECT_EQ(test::names_in(p.dir.file("a")).size(), 16u);  // 15 TIFF views and LR.txt
    EXPECT_TRUE(fs::exists(p.dir.file("a") + "/15.tif"));
    const PairRun calm =
        views({"--pair", p.left, p.right, p.dir.file("b"), "--job", p.dir.file("job.txt")});
    ASSERT_EQ(calm.status, 0) << calm.err;
    EXPECT_EQ(calm.err.find("between successive views"), std::string::npos) << calm.err;
    EXPECT_NE(calm.out.find("lens widths per step"), std::string::npos) << calm.out;
}

TEST(ViewsPair, ExtendSpreadsTheViewsWiderThanTheBaseline) {
    const Pair p;
    const PairRun r = views(
        {"--pair", p.left, p.right, p.dir.file("out"), "--views", "3", "--extend", "2", "--crop"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("spread 2 times wider"), std::string::npos) << r.out;
    EXPECT_NE(r.err.find("--crop takes 7 columns off each side."), std::string::npos) << r.err;
    // View 1 sits half a baseline left of the left camera: the far plane moves 0.5 * 12.9 px
    // from it, and --crop takes that (rounded up) off each side of the aligned columns.
    const Image v1 = read_image(p.dir.file("out") + "/1.png").image;
    EXPECT_EQ(v1.width(), aligned_size(r.err).first - 2 * 7);
}

}  // namespace
}  // namespace trelmo
namespace trelmo {
namespace {

TEST(ViewsPair, TheKeyAndTheSearchAreTheUsersWhenGiven) {
    const Pair p;
    // The key on the far plane: the background stays still, the box moves.
    const PairRun r = views({"--pair", p.left, p.right, p.dir.file("out"), "--views", "3", "--key",
                             "40,30", "--max-disparity", "24"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("key subject at 40,30\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("median"), std::string::npos) << r.out;
    EXPECT_NE(r.err.find("The disparity search reaches 24 px either side of the key subject;"),
              std::string::npos)
        << r.err;
    // A key outside the left picture is the aligner's refusal; nothing is written.
    const PairRun outside =
        views({"--pair", p.left, p.right, p.dir.file("none"), "--key", "900,30"});
    EXPECT_EQ(outside.status, 1) << outside.err;
    EXPECT_FALSE(fs::exists(p.dir.file("none")));
}

}  // namespace
}  // namespace trelmo
namespace trelmo {
namespace {

TEST(ViewsPair, APairGivenTheWrongWayRoundIsWarnedAbout) {
    const Pair p;
    const PairRun swapped = views({"--pair", p.right, p.left, p.dir.file("a"), "--views", "3"});
    ASSERT_EQ(swapped.status, 0) << swapped.err;
    EXPECT_NE(swapped.err.find("seem to be the wrong way round"), std::string::npos) << swapped.err;
    const PairRun in_order = views({"--pair", p.left, p.right, p.dir.file("b"), "--views", "3"});
    ASSERT_EQ(in_order.status, 0) << in_order.err;
    EXPECT_EQ(in_order.err.find("wrong way round"), std::string::npos) << in_order.err;
    EXPECT_EQ(in_order.err.find("--order"), std::string::npos) << in_order.err;
}

}  // namespace
}  // namespace trelmo
