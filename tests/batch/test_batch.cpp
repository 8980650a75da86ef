// trelmo-batch end to end: a small job run as a process, its output file, its messages and
// exit statuses, and its failures, which never leave or replace an output file.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/number_text.h"
#include "imaging/codecs/codec.h"
#include "imaging/colour_management.h"
#include "seq2print/run/job_run.h"
#include "support/batch_process.h"
#include "support/colour_profiles.h"
#include "support/test_support.h"
#include "support/tiff_resolution.h"

namespace trelmo {
namespace {

namespace fs = std::filesystem;

const PixelFormat kRGB8{ColorType::RGB, 8};

// The job of the fixture: 300 x 100 ppi, pitch 49, a 20 x 15 mm frame with 2 mm margins.
// Three 40 x 30 images give cpw 2 and cs 6, a canvas of 53 cells (318 x 75 pixels), and a
// calibration by 300 / 294: halves of 159 become 162, the print is 324 x 75.
std::string job_text(const std::string& direction = "LR", const std::string& hppi = "300.0",
                     const std::string& lpic = "49.0", const std::string& fw = "20.0") {
    // The numbers are passed as text so that a test can also give a malformed value such as "3OO".
    // The defaults must stay equal to those of fixture_job, because prints made from this text are
    // compared pixel by pixel with runs of that job.
    return "hppi:" + hppi + "\nvppi:100.0\nlpic:" + lpic + "\nfw:" + fw +
           "\nfh:15.0\nmarginh:2.0\nSequence direction:" + direction +
           "\nImages format:png\nAlignment pattern position:ext\n";
}

// The in-process twin of job_text: the same values, already parsed. A changed default in one needs
// the same change in the other.
EngineJob fixture_job(const std::string& direction = "LR") {
    EngineJob job;
    job.hppi = 300;
    job.vppi = 100;
    job.lpic = 49;
    job.fw = 20;
    job.fh = 15;
    job.marginh = 2;
    job.direction = direction;
    job.imformat = "png";
    job.tpos = "ext";
    return job;
}

// Everything a run needs, in one temporary folder. The output path is only named here, not
// created, so a test that finds no file there knows that the run wrote none.
struct Fixture {
    test::TempDir dir;
    std::string seq;
    std::string job;
    std::string output;

    Fixture() {
        seq = dir.file("seq");
        fs::create_directory(seq);
        // The number of the view is also its random seed, so the three views differ. Without that,
        // a print made in the wrong direction could equal the right one.
        for (int i = 1; i <= 3; ++i) {
            write_image(seq + "/" + std::to_string(i) + ".png",
                        test::random_image(40, 30, kRGB8, static_cast<std::uint32_t>(i)),
                        WriteOptions{});
        }
        job = dir.file("job.txt");
        test::write_file(job, job_text());
        output = dir.file("print.tif");
    }
};

TEST(Batch, WritesThePrintWithItsDensitiesAndReportsThePitch) {
    Fixture f;
    const test::BatchProcess r = test::run_batch_process(f.dir, {f.job, f.seq, f.output});
    ASSERT_EQ(r.status, 0) << r.err;

    const DecodedImage print = read_image(f.output);
    // 318 canvas columns become 324 by calibration. The height is the frame and its two margins,
    // 19 mm, which at 100 ppi is 74.8 and gives 75 rows.
    EXPECT_EQ(print.image.width(), 324u);
    EXPECT_EQ(print.image.height(), 75u);
    EXPECT_EQ(print.image.format(), kRGB8);
    const std::optional<test::TiffResolution> res =
        test::tiff_resolution(test::read_file(f.output));
    ASSERT_TRUE(res);
    EXPECT_DOUBLE_EQ(res->x, 300.0);
    EXPECT_DOUBLE_EQ(res->y, 100.0);
    EXPECT_EQ(res->unit, 2);  // inches

    // A strip group of 6 pixels is stretched by 324 / 318 to about 6.113 pixels, so the realised
    // pitch is 300 / 6.113, about 49.07 and not the 49 asked for. The text is compared exactly,
    // and another order of these operations could round differently.
    const double lpic = (1.0 / (6.0 * (324.0 / 318.0))) * 300.0;
    EXPECT_EQ(r.out, "used lpic: " + format_number(lpic) + "\n");

    // The same pixels as the engine's job run in this process.
    test::ScriptedPrompt prompt;
    const JobResult expected = run_job(fixture_job(), f.seq, prompt, {});
    EXPECT_EQ(print.image, expected.image);
}

TEST(Batch, StageMessagesCarryThePreviousStagesTime) {
    Fixture f;
    const test::BatchProcess r = test::run_batch_process(f.dir, {f.job, f.seq, f.output});
    ASSERT_EQ(r.status, 0) << r.err;
    // Each entry stops just before the measured time, which changes from run to run. From the
    // second on, an entry names both the stage that starts and the one that has just ended.
    const std::vector<std::string> in_order = {"Reading images...\n",
                                               "Creating canvas... (Reading images... took ",
                                               "Interlacing... (Creating canvas... took ",
                                               "Calibrating... (Interlacing... took ",
                                               "Saving... (Calibrating... took ",
                                               "Job completed. (Saving... took "};
    std::size_t at = 0;
    for (const std::string& s : in_order) {
        const std::size_t found = r.err.find(s, at);
        // This has to be an assertion that ends the test: adding the length to npos would wrap
        // round, and the next search would start near the front again.
        ASSERT_NE(found, std::string::npos) << s << "\n" << r.err;
        // The next search begins behind this hit, so the messages must come in the listed order
        // and not merely be present.
        at = found + s.size();
    }
    EXPECT_EQ(r.err.find("warning"), std::string::npos) << r.err;
}

TEST(Batch, QuietSilencesOnlyTheStageMessages) {
    Fixture f;
    // The job says LR, so an indicator named RL gives the run something to warn about while it is
    // quiet.
    test::write_file(f.seq + "/RL.txt", "");
    const test::BatchProcess r =
        test::run_batch_process(f.dir, {"--quiet", f.job, f.seq, f.output});
    ASSERT_EQ(r.status, 0) << r.err;
    // The three dots occur in every stage message, so one search rules them all out. A warning
    // text with three dots in it would break this check.
    EXPECT_EQ(r.err.find("..."), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("warning: "), std::string::npos) << r.err;
    // rfind with position 0 can match only at the start, which makes this a prefix test.
    EXPECT_EQ(r.out.rfind("used lpic: ", 0), 0u) << r.out;
}

TEST(Batch, AContradictingIndicatorWarnsAndKeepsTheJobsDirection) {
    Fixture f;
    test::write_file(f.seq + "/RL.txt", "");
    const test::BatchProcess kept = test::run_batch_process(f.dir, {f.job, f.seq, f.output});
    ASSERT_EQ(kept.status, 0) << kept.err;
    EXPECT_NE(kept.err.find("warning: You have specified left-to-right direction in the job "
                            "form, but the sequence contains a direction indicator "
                            "right-to-left. Do you want to switch the direction to "
                            "right-to-left?"),
              std::string::npos)
        << kept.err;
    test::ScriptedPrompt no;
    // The engine asks about the same contradiction in this process. Answering no keeps LR, which
    // is what the batch run does by itself after its warning.
    no.answers = {false};
    EXPECT_EQ(read_image(f.output).image, run_job(fixture_job("LR"), f.seq, no, {}).image);

    // This run writes to the same output path, so the reads below see the second print and no
    // longer the first.
    const test::BatchProcess followed =
        test::run_batch_process(f.dir, {"--follow-indicator", f.job, f.seq, f.output});
    ASSERT_EQ(followed.status, 0) << followed.err;
    // No answer is scripted, since a job that already says RL agrees with the indicator.
    test::ScriptedPrompt quiet;
    EXPECT_EQ(read_image(f.output).image, run_job(fixture_job("RL"), f.seq, quiet, {}).image);
    test::ScriptedPrompt none;
    none.answers = {false};
    // The counter-check: the two directions really give different pixels for this sequence, so the
    // equality above can't hold by chance.
    EXPECT_NE(read_image(f.output).image, run_job(fixture_job("LR"), f.seq, none, {}).image);
}

TEST(Batch, UncalibratedFileHoldsTheCanvasBeforeCalibration) {
    Fixture f;
    const std::string canvas_path = f.dir.file("canvas.png");
    const test::BatchProcess r =
        test::run_batch_process(f.dir, {"--uncalibrated", canvas_path, f.job, f.seq, f.output});
    ASSERT_EQ(r.status, 0) << r.err;
    Image canvas;
    JobRunHooks hooks;
    // The hook is handed a reference, so it copies the canvas for the comparison after run_job has
    // returned.
    hooks.before_calibrate = [&](const Image& c, const std::vector<std::uint8_t>&) { canvas = c; };
    test::ScriptedPrompt prompt;
    run_job(fixture_job(), f.seq, prompt, hooks);
    const DecodedImage written = read_image(canvas_path);
    // 318 columns and not 324 show that the file was taken before calibration. PNG is lossless, so
    // the pixels can be compared exactly.
    EXPECT_EQ(written.image.width(), 318u);
    EXPECT_EQ(written.image, canvas);
    EXPECT_TRUE(fs::exists(f.output));
}

// Every failure exits 1 with one message and leaves an earlier output file as it was.
void expect_failure(const Fixture& f, const std::vector<std::string>& args,
                    const std::string& message) {
    // The bytes are no valid image, so any write to the output shows up in the comparison below.
    // Each call puts them back, which makes the cases independent of each other.
    test::write_file(f.output, "earlier print");
    const test::BatchProcess r = test::run_batch_process(f.dir, args);
    EXPECT_EQ(r.status, 1) << r.err;
    // The message may stand anywhere in the error output, so callers can pass just its telling
    // part or its prefix.
    EXPECT_NE(r.err.find(message), std::string::npos) << r.err;
    EXPECT_EQ(test::read_file(f.output), "earlier print");
    EXPECT_TRUE(r.out.empty()) << r.out;
    // The listing catches temporary files left by a failed run. A test that puts another file into
    // this folder must add its name to the list.
    for (const auto& e : fs::directory_iterator(f.dir.path())) {
        const std::string name = e.path().filename().string();
        EXPECT_TRUE(name == "seq" || name == "job.txt" || name == "print.tif" ||
                    name == "stdout.txt" || name == "stderr.txt" || name == "empty")
            << "left behind: " << name;
    }
}

TEST(Batch, FailuresExitOneWithoutTouchingTheOutput) {
    Fixture f;
    const std::string empty = f.dir.file("empty");
    fs::create_directory(empty);
    expect_failure(f, {f.job, empty, f.output},
                   "Error: No sequence images in folder! Check images format.\n");

    expect_failure(f, {f.job, f.dir.file("missing"), f.output}, "trelmo-batch: ");

    // Each rewrite replaces the whole job file, so every case holds one fault and the previous one
    // is gone.
    test::write_file(f.job, job_text("LR", "100.0", "100.0"));  // 100 / 100 / 3 rounds to 0
    expect_failure(f, {f.job, f.seq, f.output},
                   "Error: Sequence too long for the specified printing pixel density.\n");

    // A width of 5 mm is below what the field allows. This message gives the job file's full path,
    // while the one for an unreadable number gives only its name and line.
    test::write_file(f.job, job_text("LR", "300.0", "49.0", "5.0"));
    expect_failure(f, {f.job, f.seq, f.output},
                   "trelmo-batch: " + f.job + ": Value of Picture width (mm) is out of range\n");

    // The value ends in two letters O, not zeros, so it is no number.
    test::write_file(f.job, job_text("LR", "3OO"));
    expect_failure(f, {f.job, f.seq, f.output}, "trelmo-batch: job.txt, line 1");

    test::write_file(f.job, job_text("XY"));
    expect_failure(f, {f.job, f.seq, f.output}, "Unknown sequence direction \"XY\"");

    expect_failure(f, {f.dir.file("no-such-job.txt"), f.seq, f.output}, "trelmo-batch: ");
}

TEST(Batch, AnUnsupportedOutputNameFailsBeforeTheJobRuns) {
    Fixture f;
    // The last name shows that only the final extension counts: a ".tif" in the middle doesn't
    // make it a TIFF.
    for (const std::string name : {"print.bmp", "print", "print.tif.txt"}) {
        const test::BatchProcess r =
            test::run_batch_process(f.dir, {f.job, f.seq, f.dir.file(name)});
        EXPECT_EQ(r.status, 1) << name;
        EXPECT_NE(r.err.find("trelmo-batch: "), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("unsupported output format"), std::string::npos) << r.err;
        // The run is not quiet, so a missing stage message proves that the name was refused before
        // any image was read.
        EXPECT_EQ(r.err.find("Reading images..."), std::string::npos) << r.err;
        EXPECT_FALSE(fs::exists(f.dir.file(name)));
    }
    // The name of the uncalibrated file is checked as well: the print's own name is fine here, yet
    // no print may appear.
    const test::BatchProcess r = test::run_batch_process(
        f.dir, {"--uncalibrated", f.dir.file("c.gif"), f.job, f.seq, f.output});
    EXPECT_EQ(r.status, 1);
    EXPECT_FALSE(fs::exists(f.output));
}

TEST(Batch, AMemoryEstimateAboveTheFreeMemoryIsAWarning) {
    Fixture f;
    // A frame of a kilometre square: its fitted sequence is far more than any machine's
    // memory. The one image's header can be read, its pixels cannot (the file is cut short),
    // so the run goes on after the warning and stops while reading the sequence (at the
    // fitted image it cannot have, or at the damaged data).
    test::write_file(f.job, job_text("LR", "300.0", "49.0", "1000000.0"));
    std::string text = test::read_file(f.job);
    // job_text has no parameter for the height, so its line is edited here. The 7 is the length of
    // "fh:15.0"; if the default text changed, find would give npos and replace would throw.
    text.replace(text.find("fh:15.0"), 7, "fh:1000000.0");
    test::write_file(f.job, text);
    const std::string seq = f.dir.file("cut");
    fs::create_directory(seq);
    write_image(seq + "/1.png", test::random_image(40, 30, kRGB8, 5), WriteOptions{});
    const std::string bytes = test::read_file(seq + "/1.png");
    // The header stands at the front and survives the cut, so the size can still be read for the
    // estimate while the pixel data is incomplete.
    test::write_file(seq + "/1.png", bytes.substr(0, bytes.size() / 2));
    const test::BatchProcess r = test::run_batch_process(f.dir, {f.job, seq, f.output});
    EXPECT_NE(r.err.find("warning: Your requirement exceeds the PC memory capacity at present"),
              std::string::npos)
        << r.err;
    // The run went on into reading, where it stopped: at the damaged image or at the fitted
    // view that no memory can hold, whichever the reader meets first.
    const std::size_t reading = r.err.find("Reading images...");
    EXPECT_NE(reading, std::string::npos) << r.err;
    // The warning must come before reading starts. Were it missing, find would give npos, and this
    // comparison would fail too.
    EXPECT_GT(reading, r.err.find("warning: Your requirement")) << r.err;
    const bool stopped_at_image =
        r.err.find("trelmo-batch: Cannot read image \"" + seq + "/1.png\"") != std::string::npos ||
        r.err.find("trelmo-batch: Not enough memory for an image of") != std::string::npos;
    EXPECT_TRUE(stopped_at_image) << r.err;
    EXPECT_EQ(r.status, 1);
    EXPECT_FALSE(fs::exists(f.output));
}

TEST(Batch, TheMemoryWarningCountsTheSequenceAndTheBandsNotTheCanvas) {
    Fixture f;
    // A print of 1 m x 0.5 m at 2400 x 1200 ppi is a canvas of about 7 GB, but from two small
    // views the streamed run holds a fitted sequence of a few hundred megabytes.
    EngineJob job = fixture_job();
    job.hppi = 2400;
    job.vppi = 1200;
    job.lpic = 40;
    job.fw = 1000;
    job.fh = 500;
    // Only the two estimates are computed here; no job runs and no large image is made.
    const double canvas = memory_estimate_bytes(frame_pixel_count(job));
    const double streamed = streamed_memory_estimate_bytes(job, f.seq, false);
    // 1000 mm at 2400 ppi is 94488 columns and 500 mm at 1200 ppi is 23622 rows; at 3 bytes per
    // pixel that is 6.7 GB before margins and targets.
    EXPECT_GT(canvas, 6e9);
    // 3 images of 40 x 30 fitted by height into the frame: 666.7 mm at 40 cells per inch is
    // 1050 cells, 500 mm at 1200 ppi is 23622 rows; the bands come on top.
    const double sequence = 3.0 * 3.0 * 1050.0 * 23622.0;
    // The fitted sequence is about 223 MB: three views, three bytes per pixel. The estimate has to
    // exceed that, because the bands are added, but by less than 2 GB.
    EXPECT_GT(streamed, sequence);
    EXPECT_LT(streamed, sequence + 2e9);
    EXPECT_LT(streamed, canvas / 3);
}

TEST(Batch, UsageErrorsExitTwoWithTheUsageLine) {
    Fixture f;
    // The job and sequence paths are valid wherever they are given, so it is the command line that
    // is at fault. In the fifth case the option comes last and has no file after it.
    const std::vector<std::vector<std::string>> cases = {
        {},
        {f.job, f.seq},
        {f.job, f.seq, f.output, "extra"},
        {"--frobnicate", f.job, f.seq, f.output},
        {f.job, f.seq, f.output, "--uncalibrated"},
        {"--uncalibrated=", f.job, f.seq, f.output},
        {"", f.seq, f.output},
    };
    for (const auto& args : cases) {
        const test::BatchProcess r = test::run_batch_process(f.dir, args);
        // Status 2 sets a wrong command line apart from a job that failed, which exits with 1.
        EXPECT_EQ(r.status, 2) << r.err;
        EXPECT_NE(r.err.find("usage: trelmo-batch [--follow-indicator] [--uncalibrated FILE] "
                             "[--quiet] JOBFILE SEQUENCE_DIR OUTPUT"),
                  std::string::npos)
            << r.err;
        EXPECT_FALSE(fs::exists(f.output));
    }
}

TEST(Batch, HelpAndVersion) {
    test::TempDir dir;
    const test::BatchProcess help = test::run_batch_process(dir, {"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("usage: trelmo-batch"), std::string::npos);
    EXPECT_NE(help.out.find("--uncalibrated FILE"), std::string::npos);
    const test::BatchProcess version = test::run_batch_process(dir, {"--version"});
    EXPECT_EQ(version.status, 0);
    // The whole output is compared, so this text has to change along with the program's version.
    EXPECT_EQ(version.out, "trelmo-batch 4.3.1\n");
}

TEST(Batch, OptionsMayFollowTheOperandsAndDashDashEndsThem) {
    Fixture f;
    const test::BatchProcess r =
        test::run_batch_process(f.dir, {f.job, f.seq, f.output, "--quiet"});
    ASSERT_EQ(r.status, 0) << r.err;
    // The empty error output shows that the trailing word was taken as an option. As a fourth
    // operand it would have been a usage error.
    EXPECT_TRUE(r.err.empty()) << r.err;
    const test::BatchProcess dd =
        test::run_batch_process(f.dir, {"--quiet", "--", f.job, f.seq, f.output});
    EXPECT_EQ(dd.status, 0) << dd.err;
}

// A fixture of TIFF views of 40 x 30: each (format, colour, profile) one file, numbered.
struct ColourFixture {
    test::TempDir dir;
    std::string seq;
    std::string job;

    // One flat-coloured image of the sequence. Its place in the list becomes its file number, so
    // the second view is 2.tif in the messages.
    struct View {
        PixelFormat format;
        Color colour;
        std::vector<std::uint8_t> profile;
    };

    explicit ColourFixture(const std::vector<View>& views) {
        seq = dir.file("seq");
        fs::create_directory(seq);
        int n = 0;
        for (const View& v : views) {
            WriteOptions options;
            options.icc_profile = v.profile;
            write_image(seq + "/" + std::to_string(++n) + ".tif", Image(40, 30, v.format, v.colour),
                        options);
        }
        job = dir.file("job.txt");
        // With RL the sequence is read from file 1 onwards, so the first view in the list is also
        // the first one read.
        std::string text = job_text("RL");
        // The 17 is the length of "Images format:png", so exactly that text is replaced and the
        // line end stays.
        text.replace(text.find("Images format:png"), 17, "Images format:tif");
        test::write_file(job, text);
    }
};

const PixelFormat kCMYK8{ColorType::CMYK, 8};

TEST(BatchColour, ACmykSequenceGivesASeparatedTiffWithItsProfile) {
    const std::vector<std::uint8_t> profile = test::cmyk_profile();
    ColourFixture f({{kCMYK8, Color{10, 20, 30, 40}, profile},
                     {kCMYK8, Color{0, 0, 0, 0}, profile},
                     {kCMYK8, Color{90, 0, 0, 0}, profile}});
    const std::string out = f.dir.file("print.tif");
    const test::BatchProcess r = test::run_batch_process(f.dir, {f.job, f.seq, out});
    ASSERT_EQ(r.status, 0) << r.err;
    // All three views carry the same profile, so there is nothing to convert or leave out and no
    // reason to warn.
    EXPECT_EQ(r.err.find("warning"), std::string::npos) << r.err;
    const DecodedImage print = read_image(out);
    EXPECT_EQ(print.image.format(), kCMYK8);
    EXPECT_EQ(print.icc_profile, profile);

    // PNG and JPEG cannot hold it: one clear line naming TIFF, no file.
    for (const char* name : {"print.png", "print.jpg"}) {
        const std::string other = f.dir.file(name);
        const test::BatchProcess refused =
            test::run_batch_process(f.dir, {"--quiet", f.job, f.seq, other});
        // The job and sequence are those that just succeeded, so the refusal comes from the output
        // format alone.
        EXPECT_EQ(refused.status, 1);
        EXPECT_NE(refused.err.find("CMYK print can only be saved as TIFF"), std::string::npos)
            << refused.err;
        EXPECT_FALSE(fs::exists(other));
    }
}

TEST(BatchColour, AProfileLeftOutIsAWarningEvenWhenQuiet) {
    // A grey first view that still carries an RGB profile.
    ColourFixture f({{PixelFormat{ColorType::L, 8}, Color{100, 0, 0, 0}, srgb_profile()},
                     {PixelFormat{ColorType::L, 8}, Color{200, 0, 0, 0}, {}}});
    const std::string out = f.dir.file("print.tif");
    const test::BatchProcess r = test::run_batch_process(f.dir, {"--quiet", f.job, f.seq, out});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("warning: The colour profile of \"" + f.seq +
                         "/1.tif\" is for RGB but the print is grey: the print is written "
                         "without it.\n"),
              std::string::npos)
        << r.err;
    const DecodedImage print = read_image(out);
    // The extra parentheses keep the preprocessor from splitting the macro's arguments at the
    // comma inside the braces.
    EXPECT_EQ(print.image.format(), (PixelFormat{ColorType::L, 8}));
    EXPECT_TRUE(print.icc_profile.empty());
}

TEST(BatchColour, AConversionIsSaidInTheStageOutput) {
    // Only the middle view is CMYK, so the note about a conversion must name 2.tif.
    ColourFixture f({{kRGB8, Color{10, 20, 30, 0}, {}},
                     {kCMYK8, Color{0, 90, 0, 0}, test::cmyk_profile()},
                     {kRGB8, Color{10, 20, 30, 0}, {}}});
    const std::string out = f.dir.file("print.tif");
    const test::BatchProcess r = test::run_batch_process(f.dir, {f.job, f.seq, out});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::size_t reading = r.err.find("Reading images...");
    const std::size_t note = r.err.find("\"" + f.seq + "/2.tif\" converted from CMYK");
    ASSERT_NE(note, std::string::npos) << r.err;
    // The note belongs to the reading stage: it has to come after that stage's message and before
    // the next one.
    EXPECT_GT(note, reading);
    EXPECT_LT(note, r.err.find("Creating canvas..."));
    const test::BatchProcess quiet = test::run_batch_process(f.dir, {"--quiet", f.job, f.seq, out});
    ASSERT_EQ(quiet.status, 0) << quiet.err;
    // Unlike the warning about a profile left out, the conversion note is stage output, so a quiet
    // run prints nothing at all.
    EXPECT_EQ(quiet.err, "");
}

}  // namespace
}  // namespace trelmo
