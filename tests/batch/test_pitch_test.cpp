// trelmo-batch --pitch-test end to end: the chart file, the lines on standard output, the
// pitch each band realises read back from the file's pixels, and the refusals, which never
// leave or replace an output file.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "base/decimal_range.h"
#include "base/number_text.h"
#include "base/units.h"
#include "imaging/codecs/codec.h"
#include "job/job_tables.h"
#include "seq2print/chart/pitch_chart.h"
#include "support/batch_process.h"
#include "support/chart_reading.h"
#include "support/test_support.h"
#include "support/tiff_resolution.h"

namespace trelmo {
namespace {

namespace fs = std::filesystem;

// Runs the batch program with --pitch-test and judges it from outside, by its exit status, its two
// output streams and the files it leaves. reported_bands() turns standard output into labels and
// realised pitches, and the first test holds these against bars measured in the chart's pixels and
// against ordinary two-view jobs written with job_text(). One test runs no program and compares
// the chart's limits with the job form's table instead. The tests share only the example job,
// which they read; what they write goes into a temporary folder of their own.
const std::string kExampleJob = std::string(TRELMO_SOURCE_DIR) + "/examples/job.txt";

// The label stays text because its digits matter: "59.80" keeps its last zero, which a number
// would lose, and its length is later the expected count of glyphs.
struct ReportedBand {
    std::string label;
    double used_lpic = 0;
};

// The "pitch 60.05: used lpic 60.0497..." lines, each checked for its form.
std::vector<ReportedBand> reported_bands(const std::string& out) {
    // The checks here are EXPECT and not ASSERT because gtest's fatal assertions need a function
    // returning void. A malformed line is therefore recorded as a failure and skipped, which also
    // leaves the result shorter than the callers expect.
    std::vector<ReportedBand> bands;
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
        const std::string head = "pitch ";
        const std::string mid = ": used lpic ";
        const std::size_t at = line.find(mid);
        EXPECT_EQ(line.rfind(head, 0), 0u) << line;
        EXPECT_NE(at, std::string::npos) << line;
        if (line.rfind(head, 0) != 0 || at == std::string::npos) {
            continue;
        }
        // For "pitch 60.05: used lpic 60.0497" the middle part is found at 11. The label is the 11
        // - 6 = 5 characters after "pitch ", and the number starts at 11 + 12 = 23 and runs to the
        // end of the line.
        const std::string used = line.substr(at + mid.size());
        const std::optional<double> v = parse_number(used);
        EXPECT_TRUE(v.has_value()) << line;
        // The job-file writer's shortest round-trip form.
        EXPECT_EQ(format_number(v.value_or(0)), used) << line;
        bands.push_back({line.substr(head.size(), at - head.size()), v.value_or(0)});
    }
    return bands;
}

// The values go into the job as the text given, so a band's label such as "60.05" can serve as the
// lpic of a job without passing through a number. Direction and image format are the same in each
// job written here.
std::string job_text(const std::string& hppi, const std::string& vppi, const std::string& lpic,
                     const std::string& fw, const std::string& fh, const std::string& marginh,
                     const std::string& tpos) {
    return "hppi:" + hppi + "\nvppi:" + vppi + "\nlpic:" + lpic + "\nfw:" + fw + "\nfh:" + fh +
           "\nmarginh:" + marginh +
           "\nSequence direction:RL\nImages format:png\n"
           "Alignment pattern position:" +
           tpos + "\n";
}

// The "used lpic: " that trelmo-batch prints for a two-view job (a black and a white view)
// at `lpic` whose frame is one band: 8 mm high, no margin, "Internal".
std::string used_lpic_of_two_view_job(const test::TempDir& dir, const std::string& lpic) {
    // The function is called once per band with the same folder. create_directories accepts a
    // folder that exists already, and the views, the job and the print are simply written again
    // under the same names.
    const std::string seq = dir.file("two-views");
    fs::create_directories(seq);
    const PixelFormat grey{ColorType::L, 8};
    write_image(seq + "/1.png", Image(40, 8, grey, black(grey)), WriteOptions{});
    write_image(seq + "/2.png", Image(40, 8, grey, white(grey)), WriteOptions{});
    const std::string job = dir.file("two-view-job.txt");
    test::write_file(job, job_text("600.0", "300.0", lpic, "80.0", "8.0", "0.0", "int"));
    const test::BatchProcess r =
        test::run_batch_process(dir, {"--quiet", job, seq, dir.file("two-views.tif")});
    EXPECT_EQ(r.status, 0) << r.err;
    const std::string prefix = "used lpic: ";
    EXPECT_EQ(r.out.rfind(prefix, 0), 0u) << r.out;
    // Only the rest of the first line is returned, as text, so that the caller compares digits and
    // not a parsed value.
    return r.out.substr(prefix.size(), r.out.find('\n') - prefix.size());
}

TEST(PitchTest, TheExampleJobsChartHasItsBandsAtTheirUsedPitches) {
    test::TempDir dir;
    const std::string chart = dir.file("chart.tif");
    const test::BatchProcess r =
        test::run_batch_process(dir, {"--pitch-test", "59.8:60.4:0.05", kExampleJob, chart});
    ASSERT_EQ(r.status, 0) << r.err;

    const std::vector<ReportedBand> bands = reported_bands(r.out);
    // Both ends of the range belong to it: (60.4 - 59.8) / 0.05 = 12 steps make 13 bands, each
    // label with the two decimals of the step.
    const std::vector<std::string> labels = {"59.80", "59.85", "59.90", "59.95", "60.00",
                                             "60.05", "60.10", "60.15", "60.20", "60.25",
                                             "60.30", "60.35", "60.40"};
    ASSERT_EQ(bands.size(), labels.size()) << r.out;
    for (std::size_t k = 0; k < bands.size(); ++k) {
        EXPECT_EQ(bands[k].label, labels[k]);
        // A band may miss its label by less than one step of the range here; that the reported
        // value is the one really printed is shown further down from the pixels.
        EXPECT_NEAR(bands[k].used_lpic, std::stod(labels[k]), 0.05);
    }

    // The job's densities: 600 x 300 pixels per inch.
    const std::optional<test::TiffResolution> res = test::tiff_resolution(test::read_file(chart));
    ASSERT_TRUE(res.has_value());
    EXPECT_EQ(res->x, 600.0);
    EXPECT_EQ(res->y, 300.0);
    EXPECT_EQ(res->unit, 2);

    const DecodedImage decoded = read_image(chart);
    const Image& im = decoded.image;
    // 15 mm at 600 pixels per inch is 15 / 25.4 * 600, about 354 columns. Ink left of this column
    // is read as labels and ink from it onwards as bars, so the two searches must split at the
    // same place.
    const auto label_cols = static_cast<std::size_t>(mm2pix(15.0, 600.0));
    const std::vector<test::RowRun> runs = test::inked_row_runs(im, label_cols, im.width());
    ASSERT_EQ(runs.size(), bands.size());
    // The job's margin of 5 mm above and below.
    EXPECT_EQ(runs.front().first, static_cast<std::size_t>(mm2pix(5.0, 300.0)));
    // The end of a run is the row after its last inked one, so the height less that end is the
    // blank margin itself: 5 mm at 300 pixels per inch, about 59 rows.
    EXPECT_EQ(im.height() - runs.back().end, static_cast<std::size_t>(mm2pix(5.0, 300.0)));
    for (std::size_t k = 0; k < runs.size(); ++k) {
        const std::vector<double> centres =
            test::bar_centres(im, (runs[k].first + runs[k].end) / 2, label_cols);
        for (std::size_t j = 0; j < bands.size(); ++j) {
            // Neighbouring pitches differ very little per lens: 600 / 60 = 10 pixels against 600 /
            // 60.05 = 9.992. Over 100 lenses that grows to 0.83 pixel, so only a grid laid over
            // the whole row of bars can tell the bands apart.
            const double misfit = test::grid_misfit(centres, 600.0 / bands[j].used_lpic);
            // The pitches are compared, not the indices j and k: two bands that realise the same
            // pitch must both fit the same grid, and would fail the other branch.
            if (bands[j].used_lpic == bands[k].used_lpic) {
                EXPECT_LT(misfit, 0.1) << bands[k].label;
            } else {
                EXPECT_GT(misfit, 0.1) << bands[k].label << " read as " << bands[j].label;
            }
        }
        // Its label: one glyph per character in the column beside it.
        const std::vector<test::InkBlob> glyphs =
            test::ink_blobs(im, 0, runs[k].first, label_cols, runs[k].end);
        // The decimal point is a separate blob, so "59.80" must give five. A count that differs
        // means glyphs that are missing, cut or touching.
        EXPECT_EQ(glyphs.size(), bands[k].label.size()) << bands[k].label;
    }
    // Nothing in the label column but the labels.
    std::size_t all_glyphs = 0;
    for (const ReportedBand& b : bands) {
        all_glyphs += b.label.size();
    }
    // The search covers the full height, so it also finds ink between the bands and in the
    // margins, which the search band by band passes over. For this range the sum is 13 * 5 = 65.
    EXPECT_EQ(test::ink_blobs(im, 0, 0, label_cols, im.height()).size(), all_glyphs);

    // Each band realises what a job at its pitch realises.
    for (const ReportedBand& b : bands) {
        // format_number gives the shortest text that reads back as the same number, so equal texts
        // mean equal pitches, with no tolerance.
        EXPECT_EQ(format_number(b.used_lpic), used_lpic_of_two_view_job(dir, b.label)) << b.label;
    }
}

TEST(PitchTest, OnlyTheDensitiesWidthAndMarginOfTheJobCount) {
    test::TempDir dir;
    const std::string a = dir.file("a.txt");
    const std::string b = dir.file("b.txt");
    // The two jobs differ in lpic, frame height and pattern position and agree in densities, width
    // and margin. Since the files are compared byte for byte below, any influence of the first
    // three on pixels or metadata would show.
    test::write_file(a, job_text("720.0", "360.0", "40.0", "30.0", "20.0", "2.0", "ext"));
    test::write_file(b, job_text("720.0", "360.0", "75.5", "30.0", "300.0", "2.0", "int"));
    ASSERT_EQ(test::run_batch_process(dir, {"--pitch-test", "39.9:40.1:0.1", a, dir.file("a.tif")})
                  .status,
              0);
    ASSERT_EQ(test::run_batch_process(dir, {"--pitch-test", "39.9:40.1:0.1", b, dir.file("b.tif")})
                  .status,
              0);
    EXPECT_EQ(test::read_file(dir.file("a.tif")), test::read_file(dir.file("b.tif")));
}

TEST(PitchTest, PngAndJpegChartsCarryTheSameChart) {
    test::TempDir dir;
    std::vector<Image> images;
    // The names and the option vary on purpose of coverage: the range is joined with "=" here and
    // given as its own argument elsewhere, and one extension is in capitals.
    for (const char* name : {"chart.tif", "chart.png", "CHART.JPG"}) {
        const test::BatchProcess r = test::run_batch_process(
            dir, {"--quiet", "--pitch-test=60:60.2:0.1", kExampleJob, dir.file(name)});
        ASSERT_EQ(r.status, 0) << name << ": " << r.err;
        images.push_back(read_image(dir.file(name)).image);
    }
    // TIFF and PNG must give back identical pixels. JPEG is lossy, so for it only the size can be
    // required.
    EXPECT_EQ(images[0], images[1]);
    EXPECT_EQ(images[2].width(), images[0].width());
    EXPECT_EQ(images[2].height(), images[0].height());
}

TEST(PitchTest, QuietSilencesTheStageMessagesOnly) {
    test::TempDir dir;
    const test::BatchProcess loud = test::run_batch_process(
        dir, {"--pitch-test", "60:60.2:0.1", kExampleJob, dir.file("a.tif")});
    ASSERT_EQ(loud.status, 0) << loud.err;
    EXPECT_NE(loud.err.find("Creating pitch-test chart..."), std::string::npos) << loud.err;
    EXPECT_NE(loud.err.find("Saving... (Creating pitch-test chart... took "), std::string::npos)
        << loud.err;
    // The option and --quiet stand after positional arguments in this run, so it also shows that
    // their order is free. Standard output must not change with --quiet, since it carries the
    // result and not progress.
    const test::BatchProcess quiet = test::run_batch_process(
        dir, {kExampleJob, "--pitch-test", "60:60.2:0.1", dir.file("b.tif"), "--quiet"});
    ASSERT_EQ(quiet.status, 0) << quiet.err;
    EXPECT_EQ(quiet.err, "");
    EXPECT_EQ(quiet.out, loud.out);
    EXPECT_EQ(reported_bands(quiet.out).size(), 3u);
}

TEST(PitchTest, NeighboursThatRealiseTheSamePitchAreAWarning) {
    test::TempDir dir;
    const test::BatchProcess fine = test::run_batch_process(
        dir, {"--quiet", "--pitch-test", "60.0:60.1:0.01", kExampleJob, dir.file("fine.tif")});
    ASSERT_EQ(fine.status, 0) << fine.err;
    const std::vector<ReportedBand> bands = reported_bands(fine.out);
    ASSERT_EQ(bands.size(), 11u);
    // The first two bands must coincide for the warning below to be true. Standard error is then
    // compared whole, so exactly one warning is allowed, and it has to appear despite --quiet.
    EXPECT_EQ(bands[0].used_lpic, bands[1].used_lpic);
    EXPECT_EQ(fine.err,
              "warning: the bands 60.00 and 60.01 realise the same pitch (60.0) and print alike: "
              "the step is finer than this width and density can realise; see the used lpic of "
              "each band.\n");
    const test::BatchProcess coarse = test::run_batch_process(
        dir, {"--quiet", "--pitch-test", "59.8:60.4:0.05", kExampleJob, dir.file("coarse.tif")});
    ASSERT_EQ(coarse.status, 0) << coarse.err;
    EXPECT_EQ(coarse.err, "");
}

struct Refusal {
    // "JOB", "BADJOB" and "OUT" stand for the example job, a job with a bad density and the
    // output; "DIR/name" for a file of the test's folder.
    std::vector<std::string> args;
    // 2 is for a command line that cannot be used, and the usage line is then expected too; 1 is
    // for a failure met later, in the pitches, the label, the job or the output.
    int status;
    // A piece of text looked for anywhere in standard error, so it need not be the whole message.
    std::string message;
};

TEST(PitchTest, TheChartHoldsTheMinimumsOfTheJobForm) {
    // The chart's library refuses what the job form refuses, so that no caller of it can ask
    // for a band the engine cannot lay.
    const std::pair<const char*, double> minimums[] = {{"lpic", kMinPitch},
                                                       {"hppi", kMinChartHppi},
                                                       {"vppi", kMinChartVppi},
                                                       {"fw", kMinChartWidthMm}};
    for (const auto& [key, minimum] : minimums) {
        // Without this flag a key missing from the job form's table would be compared with
        // nothing, and the test would pass.
        bool found = false;
        for (const FieldDef& f : job_fields()) {
            if (f.key == key) {
                found = true;
                EXPECT_EQ(f.minimum, minimum) << key;
            }
        }
        EXPECT_TRUE(found) << key;
    }
}

TEST(PitchTest, RefusalsSayWhyAndLeaveNoOutput) {
    const std::string usage = "trelmo-batch --pitch-test FROM:TO:STEP [--quiet] JOBFILE OUTPUT";
    const std::vector<Refusal> cases = {
        {{"--pitch-test", "60:59:0.1", "JOB", "OUT"},
         2,
         "The range \"60:59:0.1\" cannot be used: FROM must be less than TO."},
        {{"--pitch-test", "60:61:0", "JOB", "OUT"},
         2,
         "The range \"60:61:0\" cannot be used: STEP must be greater than 0."},
        {{"--pitch-test", "1:300:1", "JOB", "OUT"},
         2,
         "The range \"1:300:1\" gives 300 values; at most 200 are allowed."},
        {{"--pitch-test", "59.8:60.4", "JOB", "OUT"},
         2,
         "The range \"59.8:60.4\" is not FROM:TO:STEP (three numbers separated by colons)."},
        {{"--pitch-test", "59,8:60,4:0,05", "JOB", "OUT"}, 2, "is not a decimal number."},
        {{"JOB", "OUT", "--pitch-test"}, 2, "--pitch-test needs FROM:TO:STEP"},
        {{"--pitch-test", "60:61:1", "JOB"}, 2, "--pitch-test needs JOBFILE and OUTPUT"},
        {{"--pitch-test", "60:61:1", "JOB", "OUT", "more"}, 2, "too many arguments"},
        {{"--pitch-test", "60:61:1", "--uncalibrated", "DIR/x.tif", "JOB", "OUT"},
         2,
         "--uncalibrated cannot be used with --pitch-test"},
        {{"--follow-indicator", "--pitch-test", "60:61:1", "JOB", "OUT"},
         2,
         "--follow-indicator cannot be used with --pitch-test"},
        {{"--pitch-test", "3:6:1", "JOB", "OUT"},
         1,
         "trelmo-batch: The pitch 3 cannot be printed: Value of Measured pitch (1/inch) is out "
         "of range."},
        {{"--pitch-test", "500:700:100", "JOB", "OUT"},
         1,
         "trelmo-batch: The pitch 600 cannot be printed at 600.0 pixels per inch: a lens cell "
         "would hold less than one pixel per view."},
        {{"--pitch-test", "60.0000001:60.0000002:0.0000001", "JOB", "OUT"},
         1,
         "is too long for the 15 mm label column; use a range with fewer digits."},
        {{"--pitch-test", "60:61:1", "DIR/missing-job.txt", "OUT"}, 1, "missing-job.txt"},
        {{"--pitch-test", "60:61:1", "BADJOB", "OUT"},
         1,
         "Value of Horizontal printing density (pixels/inch) is out of range"},
        {{"--pitch-test", "60:61:1", "JOB", "DIR/chart.bmp"}, 1, "unsupported output format"},
        {{"--pitch-test", "60:61:1", "JOB", "DIR/no-such-folder/chart.tif"},
         1,
         "no-such-folder/chart.tif\": No such file or directory."},
    };
    for (const Refusal& c : cases) {
        test::TempDir dir;
        const std::string out = dir.file("chart.tif");
        const std::string bad_job = dir.file("bad.txt");
        test::write_file(bad_job, job_text("50.0", "300.0", "60.0", "80.0", "60.0", "5.0", "ext"));
        // The output exists before each run, with contents that no chart could have, so a refusal
        // that opened the file for writing too early would be caught.
        test::write_file(out, "the earlier chart");
        std::vector<std::string> args;
        for (const std::string& a : c.args) {
            if (a == "JOB") {
                args.push_back(kExampleJob);
            } else if (a == "BADJOB") {
                args.push_back(bad_job);
            } else if (a == "OUT") {
                args.push_back(out);
            } else if (a.rfind("DIR/", 0) == 0) {
                // Dropping the four characters of "DIR/" leaves a path inside this case's folder.
                // Neither the missing job nor the folder "no-such-folder" is ever created.
                args.push_back(dir.file(a.substr(4)));
            } else {
                args.push_back(a);
            }
        }
        const test::BatchProcess r = test::run_batch_process(dir, args);
        EXPECT_EQ(r.status, c.status) << c.message << "\n" << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        if (c.status == 2) {
            EXPECT_NE(r.err.find(usage), std::string::npos) << r.err;
        }
        EXPECT_EQ(r.out, "") << c.message;
        EXPECT_EQ(test::read_file(out), "the earlier chart") << c.message;
        // The listing must match exactly, so a temporary file left beside the output fails the
        // case as well. stdout.txt and stderr.txt belong to the run itself.
        EXPECT_EQ(test::names_in(dir.path()),
                  (std::vector<std::string>{"bad.txt", "chart.tif", "stderr.txt", "stdout.txt"}))
            << c.message;
    }
}

TEST(PitchTest, NoFontIsAClearErrorAndNoOutput) {
    test::TempDir dir;
    const std::string conf = dir.file("fonts.conf");
    // The configuration names a cache folder but no font folder, so fontconfig finds no fonts
    // whatever the machine has installed. The cache lies in the test's folder, which keeps the
    // user's own cache out of the run.
    test::write_file(conf, "<?xml version=\"1.0\"?>\n<fontconfig><cachedir>" + dir.file("cache") +
                               "</cachedir></fontconfig>\n");
    const std::string out = dir.file("chart.tif");
    const test::BatchProcess r = test::run_batch_process(
        dir, {"--pitch-test", "60:61:1", kExampleJob, out}, {"FONTCONFIG_FILE=" + conf});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("trelmo-batch: No font was found for \"DejaVu Sans\": fontconfig knows "
                         "no font file (on Debian, install fonts-dejavu-core)."),
              std::string::npos)
        << r.err;
    EXPECT_EQ(r.out, "");
    // Here no output existed beforehand, so the failed run must not have created one either.
    EXPECT_FALSE(fs::exists(out));
}

TEST(PitchTest, HelpExplainsTheChart) {
    test::TempDir dir;
    const test::BatchProcess r = test::run_batch_process(dir, {"--help"});
    EXPECT_EQ(r.status, 0);
    // Only short pieces are looked for, so the help text can be reworded around them. They must be
    // on standard output, with status 0, because help that was asked for is not an error.
    for (const char* part :
         {"trelmo-batch --pitch-test FROM:TO:STEP [--quiet] JOBFILE OUTPUT", "no scaling",
          "Lay the lens sheet", "tilt the sheet", "narrower range"}) {
        EXPECT_NE(r.out.find(part), std::string::npos) << part;
    }
}

}  // namespace
}  // namespace trelmo
