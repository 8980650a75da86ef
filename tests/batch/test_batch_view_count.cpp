// trelmo-batch warns when a sequence has more views than the print has whole pixels per lens,
// and when a view is stretched to view 1's shape, and goes on.
#include <gtest/gtest.h>

#include <string>

#include "imaging/codecs/codec.h"
#include "support/batch_process.h"
#include "support/pixel_test_util.h"
#include "support/test_support.h"

namespace trelmo {
namespace {

TEST(BatchViewCount, MoreViewsThanWholePixelsPerLensAreWarnedAboutAndTheRunGoesOn) {
    // 300 / 49 = 6.1 print pixels per lens: 6 whole ones.
    for (const int views : {6, 7}) {
        test::TempDir dir;
        const std::string seq = dir.file("seq");
        std::filesystem::create_directory(seq);
        for (int i = 1; i <= views; ++i) {
            write_image(seq + "/" + std::to_string(i) + ".png",
                        test::random_image(40, 30, test::kRGB8, static_cast<std::uint32_t>(i)),
                        WriteOptions{});
        }
        test::write_file(dir.file("job.txt"),
                         "hppi:300.0\nvppi:100.0\nlpic:49.0\nfw:20.0\nfh:15.0\nmarginh:2.0\n"
                         "Sequence direction:LR\nImages format:png\n"
                         "Alignment pattern position:ext\n");
        const test::BatchProcess r = test::run_batch_process(
            dir, {"--quiet", dir.file("job.txt"), seq, dir.file("print.tif")});
        ASSERT_EQ(r.status, 0) << r.err;
        const std::string warning =
            "warning: 7 views are more than the print's 6 "
            "whole pixels per lens; at print they blend into each other.\n";
        EXPECT_EQ(r.err, views == 7 ? warning : "") << views;
    }
}

// A view of another shape than view 1 is stretched to it: the warning names it, even with
// --quiet, and the print is made.
TEST(BatchViewCount, AViewOfAnotherShapeThanViewOneIsWarnedOfAndTheRunGoesOn) {
    test::TempDir dir;
    const std::string seq = dir.file("seq");
    std::filesystem::create_directory(seq);
    for (int i = 1; i <= 4; ++i) {
        write_image(
            seq + "/" + std::to_string(i) + ".png",
            test::random_image(i == 3 ? 40 : 80, 60, test::kRGB8, static_cast<std::uint32_t>(i)),
            WriteOptions{});
    }
    test::write_file(dir.file("job.txt"),
                     "hppi:300.0\nvppi:100.0\nlpic:49.0\nfw:20.0\nfh:15.0\nmarginh:2.0\n"
                     "Sequence direction:LR\nImages format:png\n"
                     "Alignment pattern position:ext\n");
    const test::BatchProcess r =
        test::run_batch_process(dir, {"--quiet", dir.file("job.txt"), seq, dir.file("print.tif")});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "warning: The view \"" + seq +
                         "/3.png\" (40 x 60 pixels) is of another "
                         "shape than view 1 \"" +
                         seq +
                         "/1.png\" (80 x 60 pixels) and is "
                         "stretched to view 1's shape.\n");
    EXPECT_TRUE(std::filesystem::is_regular_file(dir.file("print.tif")));
}

}  // namespace
}  // namespace trelmo
