// The preview of a print made ready for the press: told its bleed and marks, the preview finds
// the print inside its marks' borders and shows what it shows of the same print without them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/error.h"
#include "imaging/codecs/codec.h"
#include "preview/preview_args.h"
#include "preview/preview_model.h"
#include "seq2print/press/press_run.h"
#include "support/test_support.h"

namespace trelmo {
namespace {

// The job as the preview reads it from disk. Its values must match job_of_file, from which the
// engine makes the print; if they drift apart, the preview would be checked against another job.
const char* const kJob =
    "hppi:300.0\nvppi:100.0\nlpic:50.0\nfw:20.0\nfh:10.0\nmarginh:2.0\nSequence direction:LR\n"
    "Images format:png\nAlignment pattern position:ext\n";

EngineJob job_of_file() {
    EngineJob job;
    job.hppi = 300;
    job.vppi = 100;
    job.lpic = 50;
    job.fw = 20;
    job.fh = 10;
    job.marginh = 2;
    job.direction = "LR";
    job.imformat = "png";
    job.tpos = "ext";
    return job;
}

TEST(PreviewPress, FindsThePrintInsideItsMarksAndShowsWhatItsBleedBoxPrintShows) {
    test::TempDir dir;
    test::write_file(dir.file("job.txt"), kJob);
    // Views of the 24 x 14 mm bleed box's aspect.
    for (int i = 1; i <= 3; ++i) {
        // At 48 x 28 pixels a view has two pixels for each mm of the box in both directions. The
        // files are named 1.png to 3.png and lie in the folder that both engine runs and both
        // previews use.
        write_image(dir.file(std::to_string(i) + ".png"),
                    test::random_image(48, 28, PixelFormat{ColorType::RGB, 8},
                                       static_cast<std::uint32_t>(i)),
                    {});
    }
    test::ScriptedPrompt prompt;
    (void)stream_press_job(job_of_file(), PressOptions{2.0, true, false}, "job.txt",
                           dir.path().string(), prompt, {},
                           StreamedOutput{dir.file("press.tif"), "", 0});
    EngineJob box = job_of_file();
    // The bleed of 2 mm is added on both sides: 20 + 2 * 2 = 24 wide and 10 + 2 * 2 = 14 high. The
    // margin height stays at 2.
    box.fw = 24;
    box.fh = 14;
    (void)stream_job(box, dir.path().string(), prompt, {},
                     StreamedOutput{dir.file("box.tif"), "", 0});
    // The second print needs a job file with the larger size, because its preview is told of no
    // bleed.
    test::write_file(dir.file("box.txt"),
                     "hppi:300.0\nvppi:100.0\nlpic:50.0\nfw:24.0\nfh:14.0\nmarginh:2.0\n"
                     "Sequence direction:LR\nImages format:png\nAlignment pattern position:ext\n");

    PreviewArgs press;
    press.jobfile = dir.file("job.txt");
    press.print = dir.file("press.tif");
    press.sequence = dir.path().string();
    // The bleed and the marks repeat what PressOptions was given above, while the job file still
    // holds the size without the bleed.
    press.bleed_mm = 2.0;
    press.marks = true;
    PreviewArgs plain;
    plain.jobfile = dir.file("box.txt");
    plain.print = dir.file("box.tif");
    plain.sequence = dir.path().string();
    const PreviewModel a = open_preview(press);
    const PreviewModel b = open_preview(plain);
    EXPECT_EQ(a.views, 3);
    // Equal sizes mean that the borders around the marks are not counted as part of the print.
    EXPECT_EQ(a.print_width, b.print_width);
    EXPECT_EQ(a.print_height, b.print_height);
    EXPECT_TRUE(a.by_column == b.by_column);
    // Both models are asked for the same view, with the job's own pitch of 50, and the results
    // must be equal without a tolerance.
    EXPECT_TRUE(preview_view(a, 0.3, 50.0) == preview_view(b, 0.3, 50.0));

    // Not told of the marks, the print is not one of this job.
    press.marks = false;
    // The bleed is still given, so the marks alone make the difference.
    EXPECT_NE(test::error_of([&] { open_preview(press); }).find("is not a print of the job"),
              std::string::npos);
}

TEST(PreviewPress, TheCommandLineTakesTheBleedAndTheMarks) {
    const PreviewCommand c =
        parse_preview_args({"--bleed", "3", "--marks", "--slug", "job.txt", "print.tif"});
    EXPECT_EQ(c.args.bleed_mm, 3.0);
    EXPECT_TRUE(c.args.marks);
    EXPECT_TRUE(c.args.slug);
    // These are a number just over the limit, one below zero and a text that is no number. The
    // "-1" must be taken as the value of --bleed, not as another option, to get this message.
    for (const char* bad : {"20.5", "-1", "x"}) {
        EXPECT_EQ(test::error_of([&] {
                      parse_preview_args({"--bleed", bad, "a", "b"});
                  }),
                  std::string("--bleed needs a number of mm from 0 to 20, not \"") + bad + "\"");
    }
}

}  // namespace
}  // namespace trelmo
