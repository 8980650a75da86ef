// trelmo-align's warnings from a report: each limit crossed gives its line, naming the frame,
// and nothing below the limits.
#include <gtest/gtest.h>

#include "align_cli/align_report.h"

namespace trelmo {
namespace {

// A report of three frames, the middle one the reference, within every limit.
align::AlignReport calm_report() {
    // The limits named by the cases below are a residual of 0.5 px, 30 matches and a step of one
    // lens width; the values here stay inside them, so a case can cross one limit alone.
    align::AlignReport r;
    r.reference = 1;
    r.frames.resize(3);
    for (align::FrameTransform& t : r.frames) {
        t.matches = 400;
        t.residual = 0.1;
        t.keystone = 0.1;
        t.nearest = -3.0;
        t.farthest = 2.0;
    }
    return r;
}

// `names` needs an entry for each of the report's three frames. With `lens` at 0 the expected
// lines give parallax in pixels only; with 10 px, -3.0 px also reads as -0.30 lens widths.
ReportContext context(double lens) {
    ReportContext c;
    c.names = {"a.jpg", "b.jpg", "c.jpg"};
    c.lens = lens;
    return c;
}

struct WarningCase {
    const char* what;
    // A plain function pointer, so a case's lambda can capture nothing and works only on the
    // report it is handed.
    void (*change)(align::AlignReport&);
    double lens;
    // The text may stop early, since the test compares it only with the start of the warning.
    const char* warning;  // nullptr: none
};

TEST(AlignReport, EachLimitCrossedIsWarnedAndNothingElse) {
    const WarningCase cases[] = {
        {"calm", [](align::AlignReport&) {}, 10.0, nullptr},
        {"residual", [](align::AlignReport& r) { r.frames[2].residual = 0.62; }, 0.0,
         "frame 3 (c.jpg) keeps a vertical error of 0.62 px after alignment (more than 0.5 px)."},
        {"keystone", [](align::AlignReport& r) { r.frames[0].keystone = 1.3; }, 0.0,
         "frame 1 (a.jpg) shows a keystone of 1.30 px at its corners"},
        {"few matches", [](align::AlignReport& r) { r.frames[0].matches = 12; }, 0.0,
         "frame 1 (a.jpg) has only 12 matched features (fewer than 30): its alignment is "
         "uncertain."},
        {"step", [](align::AlignReport& r) { r.frames[2].nearest = -12.5; }, 10.0,
         "the step from frame 2 to frame 3 moves points by 1.25 lens widths, more than one"},
        {"reversed", [](align::AlignReport& r) { r.reversed = true; }, 0.0,
         "the frames are in the reverse order of their disparities (they run right to left): "
         "use --order rl."},
    };
    for (const WarningCase& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh report for each case, so that one case's change can't add a warning to the next.
        align::AlignReport r = calm_report();
        c.change(r);
        const std::vector<std::string> w = report_warnings(r, context(c.lens));
        if (c.warning == nullptr) {
            EXPECT_TRUE(w.empty());
            continue;
        }
        // Exactly one warning: a second would mean that the change crossed another limit too. The
        // assertion also guards `w[0]` against an empty list.
        ASSERT_EQ(w.size(), 1u);
        EXPECT_EQ(w[0].rfind(c.warning, 0), 0u) << w[0];
    }
}

TEST(AlignReport, LinesGiveEveryFrameTheKeyTheCropAndASummary) {
    align::AlignReport r = calm_report();
    r.frames[0].vertical_offset = -9.87;
    r.frames[0].rotation = 1.5;
    r.frames[0].scale = 1.02;
    r.frames[0].gains = {0.833, 0.87, 0.909, 1};
    r.gains_applied = true;
    r.key_x = 120;
    r.key_y = 80;
    r.key_from_features = true;
    r.key_features = 37;
    r.output = align::Rect{4, 6, 500, 300};
    ReportContext c = context(10.0);
    c.outdir = "out";
    const std::vector<std::string> lines = report_lines(r, c);
    // Three frame lines, then the key, the crop and the summary.
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[0],
              "frame 1 (a.jpg): vertical offset -9.87 px, rotation +1.500 deg, scale 1.0200, key "
              "shift 0.00 px, gains 0.833 0.870 0.909, residual 0.10 px, 400 matches");
    // The step into frame 2, in pixels and divided by the lens of 10 px: -3.0 gives -0.30, +2.0
    // gives +0.20. Frame 1 has no step before it, so its line carries no parallax although its
    // fields are set.
    EXPECT_EQ(lines[1],
              "frame 2 (b.jpg): reference; parallax -3.0 to +2.0 px (-0.30 to +0.20 lens widths) "
              "from frame 1");
    EXPECT_EQ(lines[3],
              "key subject at 120.0,80.0 (the median disparity of 37 features in the "
              "central fifth)");
    EXPECT_EQ(lines[4], "cropped to 500 x 300 at 4,6, what every frame covers");
    EXPECT_EQ(lines[5],
              "3 frames aligned in out: largest residual 0.10 px, parallax per step "
              "-3.0 to +2.0 px (-0.30 to +0.20 lens widths)");
}

TEST(AlignReport, AStepsFeaturesThatRepeatAlongTheRowAreSaidToBeLeftOut) {
    struct Case {
        const char* what;
        std::size_t sure;
        std::size_t repeats;
        const char* text;
    };
    // 20 repeats beside 400 sure matches (under 5 %) go unmentioned, while 40 beside 360 (10 %)
    // are named. With no sure match left the parallax is unknown, even though `nearest` and
    // `farthest` still hold -3 and 2.
    const Case cases[] = {
        {"a few repeat", 400, 20, "parallax -3.0 to +2.0 px from frame 2"},
        {"a tenth repeat", 360, 40,
         "parallax -3.0 to +2.0 px (40 features that repeat along the row left out) from "
         "frame 2"},
        {"all repeat", 0, 300,
         "parallax unknown (every matched feature repeats along the row) from frame 2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        align::AlignReport r = calm_report();
        r.frames[2].step_matches = c.sure;
        r.frames[2].step_repeats = c.repeats;
        const std::vector<std::string> lines = report_lines(r, context(0.0));
        ASSERT_GE(lines.size(), 3u);
        const std::string& line = lines[2];
        // Only the part after the first "; " is compared, which skips the frame's alignment
        // figures.
        EXPECT_EQ(line.substr(line.find("; ") + 2), c.text) << line;
    }
}

}  // namespace
}  // namespace trelmo
