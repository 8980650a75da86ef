// The pitch-test step without its window: the band count as typed, each refusal named by the
// entry it concerns with the command line's message, the chart equal to trelmo-batch's byte
// for byte, and a cancelled chart that leaves nothing and keeps an earlier file.
#include <gtest/gtest.h>

#include <atomic>
#include <sstream>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/number_text.h"
#include "support/batch_process.h"
#include "support/test_support.h"
#include "workshop/pitch_test_work.h"

namespace trelmo {
namespace {

// Runs the pitch-test step's own functions without a window. The entries go through
// check_pitch_test, which gives a request or a list of refusals, and the request goes on to
// make_pitch_test_chart. The refusal cases each spoil one entry of the same good set, so a refusal
// can be traced to that change. The finished chart and its bands are held against the file and the
// printed lines of a trelmo-batch process given the same range. For the cancel, the progress
// object itself cancels the token, so the stop comes at a chosen share of the work, not at a
// moment of the clock.
const std::string kExampleJob = std::string(TRELMO_SOURCE_DIR) + "/examples/job.txt";

TEST(PitchTestWork, TheBandCountFollowsTheRangeAsTyped) {
    struct Case {
        const char* from;
        const char* to;
        const char* step;
        std::string shown;  // the whole text, or a part of the reason
    };
    // Both ends count where the step reaches them: 59.8 to 60.4 by 0.05 is 12 steps, so 13 bands.
    // From 60 to 60.05 by 0.1 only the first pitch fits, and 1 to 300 by 1 would be 300 bands,
    // over the 200 allowed.
    const Case cases[] = {
        {"59.8", "60.4", "0.05", "13 bands"},
        {"60", "60.05", "0.1", "1 band"},
        {"39.9", "40.1", "0.1", "3 bands"},
        {"60", "59", "0.1", "FROM must be less than TO"},
        {"60", "61", "0", "STEP must be greater than 0"},
        {"1", "300", "1", "at most 200"},
        {"6o", "61", "0.1", "is not a decimal number"},
        {"60", "", "0.1", "Type the pitches' to."},
    };
    for (const Case& c : cases) {
        const std::string shown = band_count_text(c.from, c.to, c.step);
        EXPECT_NE(shown.find(c.shown), std::string::npos)
            << c.from << ":" << c.to << ":" << c.step << " shows " << shown;
    }
}

// Moves a new value in (GCC 12 warns wrongly about copying a literal over a short string).
void set(std::string& entry, std::string value) {
    entry = std::move(value);
}

void set_range(PitchTestEntries& e, std::string from, std::string to, std::string step) {
    e.from = std::move(from);
    e.to = std::move(to);
    e.step = std::move(step);
}

// Entries that check without a refusal: a typed job and the pitches 59.9, 60 and 60.1. No lpic is
// typed, since the range gives the pitches.
PitchTestEntries good_entries(const test::TempDir& dir) {
    PitchTestEntries e;
    e.from_job_file = false;
    e.typed = {{"hppi", "600"}, {"vppi", "300"}, {"fw", "40"}, {"marginh", "2"}};
    set_range(e, "59.9", "60.1", "0.1");
    e.output = dir.file("chart.tif");
    return e;
}

TEST(PitchTestWork, EachRefusalIsShownAtItsEntryWithTheCommandLinesMessage) {
    test::TempDir dir;
    test::write_file(dir.file("bad-job.txt"), "hppi:6o0\n");
    struct Case {
        const char* what;
        std::function<void(PitchTestEntries&)> change;
        std::string entry;
        std::string message;  // a part of it
    };
    // The cases that need a path capture the folder by reference, so they must not outlive it. The
    // range at 700 is too fine because 600 pixels per inch over 700 lenses per inch leaves about
    // 0.86 pixel for a whole lens cell.
    const Case cases[] = {
        {"a typed density that is no number", [](auto& e) { set(e.typed["hppi"], "abc"); }, "hppi",
         "Enter numeric values in numeric fields"},
        {"a typed density below the form's bound", [](auto& e) { set(e.typed["vppi"], "10"); },
         "vppi", "Value of Vertical printing density (pixels/inch) is out of range"},
        {"a width below the form's bound", [](auto& e) { set(e.typed["fw"], "5"); }, "fw",
         "Value of Picture width (mm) is out of range"},
        {"no job file chosen",
         [](auto& e) {
             e.from_job_file = true;
             e.jobfile.clear();
         },
         kJobFileEntry, "Choose a job file."},
        {"a job file that is no job",
         [&](auto& e) {
             e.from_job_file = true;
             e.jobfile = dir.file("bad-job.txt");
         },
         kJobFileEntry, "bad-job.txt, line 1: the value \"6o0\" of hppi is not a number"},
        {"a range that is none", [](auto& e) { set(e.to, "59"); }, kRangeEntry,
         "FROM must be less than TO"},
        {"empty boxes", [](auto& e) { set_range(e, "", "", ""); }, kRangeEntry,
         "Type the pitches' from, to and step."},
        {"an empty step", [](auto& e) { set_range(e, "40", "41", " "); }, kRangeEntry,
         "Type the pitches' step."},
        {"a pitch the job form refuses", [](auto& e) { set_range(e, "1", "6", "1"); }, kRangeEntry,
         "The pitch 1 cannot be printed: Value of Measured pitch (1/inch) is out of range."},
        {"a pitch too fine for the density", [](auto& e) { set_range(e, "700", "702", "1"); },
         kRangeEntry, "a lens cell would hold less than one pixel per view"},
        {"an output format that is none", [&](auto& e) { e.output = dir.file("chart.bmp"); },
         kOutputEntry, "unsupported output format"},
        {"an output in a folder that is missing",
         [&](auto& e) { e.output = dir.file("missing/chart.tif"); }, kOutputEntry,
         "No such file or directory"},
        {"no output chosen", [](auto& e) { e.output.clear(); }, kOutputEntry,
         "Choose the chart's file."},
    };
    for (const Case& c : cases) {
        // Made anew for each case, so that one case's change does not reach the next.
        PitchTestEntries e = good_entries(dir);
        c.change(e);
        const CheckedPitchTest checked = check_pitch_test(e);
        EXPECT_FALSE(checked.request) << c.what;
        // Exactly one refusal shows that the good entries stay unmarked, and makes the index 0
        // below valid.
        ASSERT_EQ(checked.refusals.size(), 1u) << c.what;
        EXPECT_EQ(checked.refusals[0].entry, c.entry) << c.what;
        EXPECT_NE(checked.refusals[0].message.find(c.message), std::string::npos)
            << c.what << ": " << checked.refusals[0].message;
    }
    // Several entries wrong at once: each is named.
    PitchTestEntries e = good_entries(dir);
    e.typed["hppi"].clear();
    set(e.typed["marginh"], "x");
    set(e.step, "-1");
    const CheckedPitchTest checked = check_pitch_test(e);
    std::vector<std::string> entries;
    for (const EntryRefusal& r : checked.refusals) {
        entries.push_back(r.entry);
    }
    // The order is checked too: the typed values first, then the range.
    EXPECT_EQ(entries, (std::vector<std::string>{"hppi", "marginh", kRangeEntry}));
    // The job file written by the test is still alone in the folder, so checking the entries,
    // output names included, created nothing.
    EXPECT_TRUE(test::names_in(dir.path()) == std::vector<std::string>{"bad-job.txt"});
}

TEST(PitchTestWork, TheChartEqualsTheCommandLinesByteForByte) {
    test::TempDir dir;
    // from_job_file keeps its default and no values are typed, so the job comes from the file.
    PitchTestEntries e;
    e.jobfile = kExampleJob;
    set_range(e, "59.8", "60.4", "0.05");
    e.output = dir.file("window.tif");
    const CheckedPitchTest checked = check_pitch_test(e);
    ASSERT_TRUE(checked.request);
    const std::vector<PitchBand> bands = make_pitch_test_chart(
        *checked.request, Font::find(kPitchLabelFont), no_progress(), never_cancelled());

    const test::BatchProcess r = test::run_batch_process(
        dir, {"--quiet", "--pitch-test", "59.8:60.4:0.05", kExampleJob, dir.file("batch.tif")});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(test::read_file(dir.file("window.tif")), test::read_file(dir.file("batch.tif")));
    // The lines trelmo-batch prints are built again from the returned bands, which checks their
    // labels and used lpic as well as the picture.
    std::ostringstream lines;
    for (const PitchBand& b : bands) {
        lines << "pitch " << b.label << ": used lpic " << format_number(b.used_lpic) << '\n';
    }
    EXPECT_EQ(lines.str(), r.out);
    EXPECT_EQ(bands.size(), 13u);
}

// Cancels the token once the work has done `at` of its share.
class CancelAt final : public Progress {
  public:
    // Keeps a reference to the token, so the token must outlive this object.
    CancelAt(CancelToken& token, double at) : token_(token), at_(at) {}
    void update(double fraction) noexcept override {
        // Keeps the largest fraction reported, so a smaller one arriving later does not lower it.
        seen_ = std::max(seen_.load(), fraction);
        if (fraction >= at_) {
            token_.cancel();
        }
    }
    double seen() const { return seen_; }

  private:
    CancelToken& token_;
    double at_;
    std::atomic<double> seen_{0.0};
};

TEST(PitchTestWork, ACancelledChartLeavesNothingAndKeepsTheEarlierFile) {
    test::TempDir dir;
    PitchTestEntries e = good_entries(dir);
    set(e.typed["fw"], "200");  // rows enough for several blocks
    // 50 to 70 by 0.5 makes 41 bands.
    set_range(e, "50", "70", "0.5");
    const CheckedPitchTest checked = check_pitch_test(e);
    ASSERT_TRUE(checked.request);
    const Font font = Font::find(kPitchLabelFont);
    // While the bands are made, and while the rows are written.
    for (const double at : {0.2, 0.7}) {
        // Written again in each round, so that each stop has an earlier file to keep.
        test::write_file(e.output, "the earlier chart");
        // A token of its own for each round, as the one before is already cancelled.
        CancelToken token;
        CancelAt progress(token, at);
        EXPECT_THROW(make_pitch_test_chart(*checked.request, font, progress, token), Cancelled)
            << at;
        // The work must stop before it reports itself complete; a late cancel that let it run to
        // the end would show 1.0 here.
        EXPECT_LT(progress.seen(), 1.0) << at;
        EXPECT_EQ(test::read_file(e.output), "the earlier chart") << at;
        // One name in the folder means that no temporary file was left beside the chart.
        EXPECT_EQ(test::names_in(dir.path()), std::vector<std::string>{"chart.tif"}) << at;
    }
}

}  // namespace
}  // namespace trelmo
