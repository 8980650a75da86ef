// trelmo-batch --bleed, --marks and --slug: the print made ready for the press, the lines that
// say where its trim lies, and bad input refused with one line, its exit status and nothing
// left at the output's name.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "imaging/codecs/codec.h"
#include "support/batch_process.h"
#include "support/pixel_test_util.h"
#include "support/test_support.h"

namespace trelmo {
namespace {

// A job file of `fw` x `fh` mm, and four views of `w` x `h` in the folder "seq".
std::string make_job(const test::TempDir& dir, double fw, double fh, std::size_t w, std::size_t h) {
    const std::string seq = dir.file("seq");
    std::filesystem::create_directory(seq);
    for (int i = 1; i <= 4; ++i) {
        write_image(seq + "/" + std::to_string(i) + ".png",
                    test::random_image(w, h, test::kRGB8, static_cast<std::uint32_t>(i)), {});
    }
    test::write_file(dir.file("job.txt"),
                     "hppi:600.0\nvppi:100.0\nlpic:40.0\nfw:" + std::to_string(fw) +
                         "\nfh:" + std::to_string(fh) +
                         "\nmarginh:2.0\nSequence direction:LR\n"
                         "Images format:png\nAlignment pattern position:ext\n");
    return seq;
}

TEST(BatchPress, SaysTheSizeAndWhereTheTrimLies) {
    test::TempDir dir;
    const std::string seq = make_job(dir, 200, 30, 412, 72);
    const test::BatchProcess r =
        test::run_batch_process(dir,
                                {"--quiet", "--bleed", "3", "--marks", "--slug",
                                 dir.file("job.txt"), seq, dir.file("print.tif")},
                                {"SOURCE_DATE_EPOCH=1700000000"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const DecodedImage im = read_image(dir.file("print.tif"));
    const std::string size =
        std::to_string(im.image.width()) + " x " + std::to_string(im.image.height()) + " px, ";
    EXPECT_NE(r.out.find("print: " + size), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("trim: 200.0 x 30.0 mm asked, x "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("bleed box: 3.0 mm asked, x "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("marks-free print: at x 213, y 36 ("), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("picture: the picture"), std::string::npos) << r.out;
    // Without the options: the print of today, and no press lines.
    const test::BatchProcess plain =
        test::run_batch_process(dir, {"--quiet", dir.file("job.txt"), seq, dir.file("plain.tif")});
    ASSERT_EQ(plain.status, 0) << plain.err;
    EXPECT_EQ(plain.out.find("trim:"), std::string::npos) << plain.out;
    const test::BatchProcess zero = test::run_batch_process(
        dir, {"--quiet", "--bleed", "0", dir.file("job.txt"), seq, dir.file("zero.tif")});
    ASSERT_EQ(zero.status, 0) << zero.err;
    EXPECT_TRUE(test::read_file(dir.file("zero.tif")) == test::read_file(dir.file("plain.tif")));
}

TEST(BatchPress, BadInputIsOneLineAndLeavesNothing) {
    test::TempDir dir;
    const std::string seq = make_job(dir, 20, 10, 48, 28);
    struct Case {
        std::vector<std::string> options;
        int status;
        std::string first_line;
    };
    const std::vector<Case> cases = {
        {{"--bleed", "25"},
         2,
         "trelmo-batch: --bleed \"25\" is out of range: the bleed is 0 to 20 mm"},
        {{"--bleed", "-1"},
         2,
         "trelmo-batch: --bleed \"-1\" is out of range: the bleed is 0 to 20 mm"},
        {{"--bleed", "wide"}, 2, "trelmo-batch: --bleed \"wide\" is not a number of mm (0 to 20)"},
        {{"--bleed=nan"}, 2, "trelmo-batch: --bleed \"nan\" is not a number of mm (0 to 20)"},
        {{"--bleed"}, 2, "trelmo-batch: --bleed needs a number of mm (0 to 20)"},
        {{"--slug"}, 1, "trelmo-batch: The slug line is "},
        // 48 x 28 views fill a 24 x 14 mm bleed box but leave background inside a 21 x 11 one.
        {{"--bleed", "0.5", "--marks"},
         1,
         "trelmo-batch: With a bleed of 0.5 mm the views' aspect"},
    };
    for (const Case& c : cases) {
        // Options may stand anywhere: after the operands, a --bleed without its value is last.
        std::vector<std::string> args = {dir.file("job.txt"), seq, dir.file("out/print.tif")};
        args.insert(args.end(), c.options.begin(), c.options.end());
        std::filesystem::create_directories(dir.file("out"));
        const test::BatchProcess r = test::run_batch_process(dir, args);
        EXPECT_EQ(r.status, c.status) << c.first_line << "\n" << r.err;
        EXPECT_EQ(r.err.rfind(c.first_line, 0), 0u) << r.err;
        const std::string first = r.err.substr(0, r.err.find('\n'));
        if (c.status == 1) {
            EXPECT_EQ(r.err, first + "\n") << "one line";
        }
        EXPECT_TRUE(test::names_in(dir.file("out")).empty()) << c.first_line;
    }
    // The pitch-test chart has no bleed, marks or slug line.
    for (const std::vector<std::string>& option :
         std::vector<std::vector<std::string>>{{"--marks"}, {"--slug"}, {"--bleed", "0"}}) {
        std::vector<std::string> args = {"--pitch-test", "60:61:0.5"};
        args.insert(args.end(), option.begin(), option.end());
        args.insert(args.end(), {dir.file("job.txt"), dir.file("out/chart.tif")});
        const test::BatchProcess r = test::run_batch_process(dir, args);
        EXPECT_EQ(r.status, 2) << r.err;
        EXPECT_EQ(
            r.err.rfind("trelmo-batch: " + option[0] + " cannot be used with --pitch-test", 0), 0u)
            << r.err;
        EXPECT_TRUE(test::names_in(dir.file("out")).empty());
    }
}

}  // namespace
}  // namespace trelmo
