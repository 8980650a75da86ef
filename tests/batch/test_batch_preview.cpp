// trelmo-batch --preview end to end: the views at the strip centres in the order the eye
// meets them for both sequence directions, each one's difference line, the sweep animation,
// a mismatched lens pitch, and the usage and folder errors.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "imaging/codecs/codec.h"
#include "support/batch_process.h"
#include "support/pixel_test_util.h"
#include "support/test_support.h"
#include "support/webp_animation.h"

namespace trelmo {
namespace {

namespace fs = std::filesystem;

// File i (from 1) of the sequence is one solid colour.
Color colour_of_file(int i) {
    return Color{static_cast<std::uint16_t>(30 + 50 * (i - 1)),
                 static_cast<std::uint16_t>(220 - 45 * (i - 1)), 90, 0};
}

// A job whose calibration ratio is exactly 1 (300 = 50 * 2 * 3) and three solid views.
struct Fixture {
    test::TempDir dir;
    std::string seq = dir.file("seq");
    std::string preview = dir.file("preview");
    std::string output = dir.file("print.tif");

    std::string job(const std::string& direction) const {
        const std::string path = dir.file("job-" + direction + ".txt");
        test::write_file(path,
                         "hppi:300.0\nvppi:100.0\nlpic:50.0\nfw:20.0\nfh:10.0\nmarginh:2.0\n"
                         "Sequence direction:" +
                             direction + "\nImages format:png\nAlignment pattern position:ext\n");
        return path;
    }

    Fixture() {
        fs::create_directory(seq);
        for (int i = 1; i <= 3; ++i) {
            write_image(seq + "/" + std::to_string(i) + ".png",
                        Image(40, 30, test::kRGB8, colour_of_file(i)), WriteOptions{});
        }
    }
};

bool all_pixels(const Image& im, const Color& c) {
    for (std::size_t y = 0; y < im.height(); ++y) {
        for (std::size_t x = 0; x < im.width(); ++x) {
            if (!test::is_colour(im, x, y, c)) {
                return false;
            }
        }
    }
    return true;
}

TEST(BatchPreview, ViewsComeInTheOrderTheEyeMeetsThemForBothDirections) {
    struct Case {
        const char* direction;
        int first_file;  // the file view-01 shows
        int step;
    };
    for (const Case& c : {Case{"LR", 1, 1}, Case{"RL", 3, -1}}) {
        SCOPED_TRACE(c.direction);
        Fixture f;
        const test::BatchProcess r = test::run_batch_process(
            f.dir, {"--quiet", "--preview", f.preview, f.job(c.direction), f.seq, f.output});
        ASSERT_EQ(r.status, 0) << r.err;
        for (int k = 0; k < 3; ++k) {
            const int file = c.first_file + k * c.step;
            const std::string name = "view-0" + std::to_string(k + 1) + ".png";
            const Image view = read_image(f.preview + "/" + name).image;
            EXPECT_TRUE(all_pixels(view, colour_of_file(file))) << name;
            // A picture of 13.3 x 10 mm shown at its aspect.
            EXPECT_NEAR(static_cast<double>(view.width()) / view.height(), 26.0 / 50 / (39.0 / 100),
                        0.02);
            // The nearest other image is a neighbouring view's (the middle one has two at the
            // same distance).
            std::string line = name + ": mean difference 0.00 from " + std::to_string(file) +
                               ".png; next nearest ";
            if (k != 1) {
                line += std::to_string(k == 0 ? file + c.step : file - c.step) + ".png ";
            }
            EXPECT_NE(r.out.find(line), std::string::npos) << line << "\n" << r.out;
        }
        EXPECT_EQ(r.out.find("NEARER"), std::string::npos) << r.out;
        EXPECT_FALSE(fs::exists(f.preview + "/view-04.png"));
    }
}

TEST(BatchPreview, TheSweepGoesAcrossTheCellAndBackInAboutTwoSecondsEach) {
    Fixture f;
    const test::BatchProcess r =
        test::run_batch_process(f.dir, {"--preview", f.preview, f.job("LR"), f.seq, f.output});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("Writing preview..."), std::string::npos) << r.err;
    const Image first = read_image(f.preview + "/view-01.png").image;
    const test::DecodedAnimation a = test::decode_animation(f.preview + "/sweep.webp");
    EXPECT_EQ(a.width, static_cast<int>(first.width()));
    EXPECT_EQ(a.height, static_cast<int>(first.height()));
    EXPECT_LE(a.width, 1000);
    EXPECT_EQ(a.loops, 0);                    // forever
    ASSERT_EQ(a.frames.size(), 2u * 24 - 2);  // 24 positions there, 22 back
    EXPECT_NEAR(a.frames.back().timestamp, 4000, 200);
}

TEST(BatchPreview, AMismatchedLensPitchBreaksTheViews) {
    Fixture f;
    const test::BatchProcess r = test::run_batch_process(
        f.dir,
        {"--quiet", "--preview", f.preview, "--lens-lpic", "44", f.job("LR"), f.seq, f.output});
    ASSERT_EQ(r.status, 0) << r.err;
    const Image view = read_image(f.preview + "/view-01.png").image;
    EXPECT_FALSE(all_pixels(view, colour_of_file(1)));
    EXPECT_EQ(r.out.find("mean difference 0.00"), std::string::npos) << r.out;
}

TEST(BatchPreview, ACmykPrintGivesItsViewsForTheScreen) {
    test::TempDir dir;
    const std::string seq = dir.file("seq");
    fs::create_directory(seq);
    const PixelFormat cmyk{ColorType::CMYK, 8};
    for (int i = 1; i <= 3; ++i) {
        write_image(seq + "/" + std::to_string(i) + ".tif",
                    Image(40, 30, cmyk, Color{static_cast<std::uint16_t>(60 * i), 20, 200, 0}),
                    WriteOptions{});
    }
    const std::string job = dir.file("job.txt");
    test::write_file(job,
                     "hppi:300.0\nvppi:100.0\nlpic:50.0\nfw:20.0\nfh:10.0\nmarginh:2.0\n"
                     "Sequence direction:LR\nImages format:tif\nAlignment pattern position:ext\n");
    const test::BatchProcess r = test::run_batch_process(
        dir, {"--quiet", "--preview", dir.file("preview"), job, seq, dir.file("print.tif")});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read_image(dir.file("print.tif")).image.format(), cmyk);
    const Image view = read_image(dir.file("preview/view-01.png")).image;
    EXPECT_EQ(view.format(), test::kRGB8);
    // File 1's inks, shown by the device formula: (255 - ink) * (255 - K) / 255.
    EXPECT_TRUE(all_pixels(view, Color{195, 235, 55, 0}));
    EXPECT_NE(r.out.find("view-01.png: mean difference 0.00 from 1.tif"), std::string::npos)
        << r.out;
}

TEST(BatchPreview, UsageAndFolderErrors) {
    Fixture f;
    const std::string job = f.job("LR");
    for (const auto& args : std::vector<std::vector<std::string>>{
             {"--lens-lpic", "44", job, f.seq, f.output},
             {"--preview", f.preview, "--lens-lpic", "abc", job, f.seq, f.output},
             {"--preview", f.preview, "--lens-lpic", "-3", job, f.seq, f.output},
             {job, f.seq, f.output, "--preview"}}) {
        const test::BatchProcess r = test::run_batch_process(f.dir, args);
        EXPECT_EQ(r.status, 2) << r.err;
        EXPECT_FALSE(fs::exists(f.output));
    }
    // A lens pitch beyond a double is out of range (guards: it was "not a number" alike).
    {
        const test::BatchProcess r = test::run_batch_process(
            f.dir, {"--preview", f.preview, "--lens-lpic", "1e400", job, f.seq, f.output});
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err.find("--lens-lpic \"1e400\" is out of range"), std::string::npos) << r.err;
    }
    // A preview that fails after the print was written keeps the print and says so.
    {
        const test::BatchProcess r = test::run_batch_process(
            f.dir,
            {"--quiet", "--preview", f.preview, "--lens-lpic", "100000", job, f.seq, f.output});
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find("was written; its preview was not: A lens pitch of 100000"),
                  std::string::npos)
            << r.err;
        EXPECT_TRUE(fs::exists(f.output));
        fs::remove(f.output);
        fs::remove_all(f.preview);
    }
    // A preview folder that is a file: refused before the job runs.
    test::write_file(f.preview, "");
    const test::BatchProcess r =
        test::run_batch_process(f.dir, {"--preview", f.preview, job, f.seq, f.output});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(f.preview), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(f.output));
}

}  // namespace
}  // namespace trelmo
