// The pitch-test chart read back from its pixels: where its bands lie, the cell period each
// band prints, the labels beside them, and the charts that are refused.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "base/decimal_range.h"
#include "base/error.h"
#include "base/units.h"
#include "imaging/codecs/codec.h"
#include "imaging/pixel_format.h"
#include "seq2print/chart/pitch_chart.h"
#include "seq2print/run/job_run.h"
#include "support/chart_reading.h"
#include "support/test_support.h"

namespace trelmo {
namespace {

const Font& sans() {
    static const Font font = Font::find("DejaVu Sans");
    return font;
}

struct ChartCase {
    PitchChartJob job;
    const char* range;
};

// Square and oblong pixels, coarse and fine densities, margins and none.
const ChartCase kCases[] = {
    {{600, 300, 30, 2}, "59.8:60.4:0.05"},
    {{720, 720, 20, 0}, "39.9:40.1:0.025"},
    {{1440, 720, 25, 5}, "62.3:62.31:0.002"},
    {{300, 100, 40, 3}, "49.5:50.5:0.25"},
};

std::size_t label_columns(const PitchChartJob& job) {
    return static_cast<std::size_t>(mm2pix(kPitchLabelColumnMm, job.hppi));
}

TEST(PitchChart, BandsStandWhereTheLayoutPutsThemInRisingPitch) {
    for (const ChartCase& c : kCases) {
        const std::vector<DecimalValue> pitches = decimal_range(c.range, kMaxPitchBands);
        const PitchChart chart = build_pitch_chart(c.job, pitches, sans());
        const Image& im = chart.image;
        ASSERT_EQ(im.format(), (PixelFormat{ColorType::L, 8}));
        const std::size_t label_cols = label_columns(c.job);
        const std::vector<test::RowRun> runs = test::inked_row_runs(im, label_cols, im.width());
        ASSERT_EQ(runs.size(), pitches.size()) << c.range;
        ASSERT_EQ(chart.bands.size(), pitches.size()) << c.range;

        const auto band_rows = static_cast<std::size_t>(mm2pix(8.0, c.job.vppi));
        const auto gap_rows = static_cast<std::size_t>(mm2pix(2.0, c.job.vppi));
        const auto margin_rows = static_cast<std::size_t>(mm2pix(c.job.marginh, c.job.vppi));
        EXPECT_EQ(runs.front().first, margin_rows) << c.range;
        EXPECT_EQ(im.height() - runs.back().end, margin_rows) << c.range;
        std::size_t widest = 0;
        for (std::size_t k = 0; k < runs.size(); ++k) {
            EXPECT_EQ(runs[k].end - runs[k].first, band_rows) << c.range << " band " << k;
            if (k > 0) {
                EXPECT_EQ(runs[k].first - runs[k - 1].end, gap_rows) << c.range << " band " << k;
            }
            const PitchBand& band = chart.bands[k];
            EXPECT_EQ(band.label, pitches[k].text);
            EXPECT_EQ(band.pitch, pitches[k].value);
            EXPECT_EQ(static_cast<std::size_t>(band.top), runs[k].first);
            EXPECT_EQ(static_cast<std::size_t>(band.left), label_cols);
            // fw wide at the print's horizontal density, to the nearest whole cell.
            EXPECT_NEAR(static_cast<double>(band.width), c.job.fw / 25.4 * c.job.hppi,
                        c.job.hppi / band.used_lpic / 2 + 2)
                << c.range << " band " << k;
            widest = std::max(widest, static_cast<std::size_t>(band.width));
        }
        EXPECT_EQ(im.width(), label_cols + widest) << c.range;
    }
}

// A bar that lies a tenth of a pixel off the grid is as close as the resampled edges of the
// bars allow a centre to be read; a grid of a neighbouring band's period drifts off by more
// than that within the band.
constexpr double kGridTolerancePx = 0.1;

TEST(PitchChart, EveryBarLiesOnTheGridOfTheDensityOverTheUsedPitch) {
    for (const ChartCase& c : kCases) {
        const std::vector<DecimalValue> pitches = decimal_range(c.range, kMaxPitchBands);
        const PitchChart chart = build_pitch_chart(c.job, pitches, sans());
        const std::vector<test::RowRun> runs =
            test::inked_row_runs(chart.image, label_columns(c.job), chart.image.width());
        ASSERT_EQ(runs.size(), pitches.size());
        for (std::size_t k = 0; k < runs.size(); ++k) {
            const double used = chart.bands[k].used_lpic;
            const double period = c.job.hppi / used;
            // Every row of the band prints the same cells.
            const std::size_t middle = (runs[k].first + runs[k].end) / 2;
            for (const std::size_t y : {runs[k].first, middle, runs[k].end - 1}) {
                const std::vector<double> centres =
                    test::bar_centres(chart.image, y, label_columns(c.job));
                // One bar per cell, but for the two at the band's edges.
                EXPECT_NEAR(static_cast<double>(centres.size() + 2),
                            static_cast<double>(chart.bands[k].width) / period, 1.0);
                EXPECT_LT(test::grid_misfit(centres, period), kGridTolerancePx)
                    << c.range << " band " << chart.bands[k].label << " row " << y;
            }
            // The realised pitch stays within the calibration's rounding of the pitch asked.
            EXPECT_NEAR(used, pitches[k].value, 0.001 * pitches[k].value) << c.range;
        }
    }
}

TEST(PitchChart, NeighbouringBandsAreToldApartByWhereTheirBarsLie) {
    const PitchChartJob job{600, 300, 80, 5};
    const std::vector<DecimalValue> pitches = decimal_range("59.8:60.4:0.05", kMaxPitchBands);
    const PitchChart chart = build_pitch_chart(job, pitches, sans());
    const std::vector<test::RowRun> runs =
        test::inked_row_runs(chart.image, label_columns(job), chart.image.width());
    ASSERT_EQ(runs.size(), 13u);
    for (std::size_t k = 0; k < runs.size(); ++k) {
        const std::vector<double> centres =
            test::bar_centres(chart.image, (runs[k].first + runs[k].end) / 2, label_columns(job));
        for (std::size_t j = 0; j < runs.size(); ++j) {
            const double misfit = test::grid_misfit(centres, job.hppi / chart.bands[j].used_lpic);
            if (j == k) {
                EXPECT_LT(misfit, kGridTolerancePx) << chart.bands[k].label;
            } else {
                EXPECT_GT(misfit, kGridTolerancePx)
                    << chart.bands[k].label << " read as " << chart.bands[j].label;
            }
        }
    }
}

// A two-view job at pitch p whose frame is the band: a black view and a white view, 8 mm
// high, no margin, "Internal".
double used_lpic_of_two_view_job(const PitchChartJob& chart_job, double pitch) {
    test::TempDir dir;
    const PixelFormat grey{ColorType::L, 8};
    write_image(dir.file("1.png"), Image(60, 10, grey, black(grey)), WriteOptions{});
    write_image(dir.file("2.png"), Image(60, 10, grey, white(grey)), WriteOptions{});
    EngineJob job;
    job.hppi = chart_job.hppi;
    job.vppi = chart_job.vppi;
    job.lpic = pitch;
    job.fw = chart_job.fw;
    job.fh = 8;
    job.marginh = 0;
    job.direction = "RL";
    job.imformat = "png";
    job.tpos = "int";
    test::ScriptedPrompt prompt;
    return run_job(job, dir.path().string(), prompt, {}).lpic;
}

TEST(PitchChart, EachBandRealisesThePitchOfAJobAtItsPitch) {
    for (const ChartCase& c : kCases) {
        const std::vector<DecimalValue> pitches = decimal_range(c.range, kMaxPitchBands);
        const PitchChart chart = build_pitch_chart(c.job, pitches, sans());
        for (const PitchBand& band : chart.bands) {
            EXPECT_EQ(band.used_lpic, used_lpic_of_two_view_job(c.job, band.pitch))
                << c.range << " band " << band.label;
        }
    }
}

TEST(PitchChart, LabelsCarryTheirTextBesideTheirBandsAndNothingElseInkTheColumn) {
    for (const ChartCase& c : kCases) {
        const std::vector<DecimalValue> pitches = decimal_range(c.range, kMaxPitchBands);
        const PitchChart chart = build_pitch_chart(c.job, pitches, sans());
        const Image& im = chart.image;
        const std::size_t label_cols = label_columns(c.job);
        const std::vector<test::InkBlob> blobs = test::ink_blobs(im, 0, 0, label_cols, im.height());
        const auto least_rows = 3.0 / 25.4 * c.job.vppi;
        const auto padding = static_cast<std::size_t>(mm2pix(1.0, c.job.hppi));
        std::size_t seen = 0;
        for (const PitchBand& band : chart.bands) {
            const auto top = static_cast<std::size_t>(band.top);
            const auto bottom = top + static_cast<std::size_t>(band.height);
            std::vector<test::InkBlob> glyphs;
            for (const test::InkBlob& b : blobs) {
                if (b.top >= top && b.bottom <= bottom) {
                    glyphs.push_back(b);
                }
            }
            seen += glyphs.size();
            // One glyph per character, the decimal point the small one where the text has it.
            ASSERT_EQ(glyphs.size(), band.label.size()) << c.range << " label " << band.label;
            std::size_t smallest = 0;
            std::size_t ink_top = bottom;
            std::size_t ink_bottom = top;
            for (std::size_t i = 0; i < glyphs.size(); ++i) {
                if (glyphs[i].pixels < glyphs[smallest].pixels) {
                    smallest = i;
                }
                ink_top = std::min(ink_top, glyphs[i].top);
                ink_bottom = std::max(ink_bottom, glyphs[i].bottom);
                EXPECT_GE(glyphs[i].left, padding / 2) << band.label;
                EXPECT_LE(glyphs[i].right + padding / 2, label_cols) << band.label;
            }
            EXPECT_EQ(smallest, band.label.find('.')) << band.label;
            // At least 3 mm tall at print size, centred on the band.
            EXPECT_GE(static_cast<double>(ink_bottom - ink_top), least_rows) << band.label;
            EXPECT_NEAR(static_cast<double>(ink_top + ink_bottom) / 2.0,
                        static_cast<double>(top + bottom) / 2.0, 2.0)
                << band.label;
        }
        // Every ink blob of the column belongs to a label.
        EXPECT_EQ(seen, blobs.size()) << c.range;
    }
}

TEST(PitchChart, ReportsEachBandsProgress) {
    struct Recorder final : Progress {
        std::vector<double> seen;
        void update(double f) noexcept override { seen.push_back(f); }
    } recorder;
    const std::vector<DecimalValue> pitches = decimal_range("40:40.2:0.1", kMaxPitchBands);
    build_pitch_chart({300, 100, 20, 1}, pitches, sans(), recorder);
    ASSERT_FALSE(recorder.seen.empty());
    EXPECT_EQ(recorder.seen.back(), 1.0);
    for (std::size_t i = 1; i < recorder.seen.size(); ++i) {
        EXPECT_GE(recorder.seen[i], recorder.seen[i - 1]);
    }
}

TEST(PitchChart, RefusesChartsTheJobCannotPrint) {
    const PitchChartJob job{600, 300, 30, 2};
    struct Bad {
        const char* range;
        const char* message;
    };
    const Bad cases[] = {
        // (600 / 600) / 2 is 0.5, which rounds to 0: less than a pixel per view.
        {"500:700:100",
         "The pitch 600 cannot be printed at 600.0 pixels per inch: a lens cell "
         "would hold less than one pixel per view."},
        {"-1:1:1", "The pitch -1 cannot be printed: a pitch must be at least 5.0."},
        // Guards: 1e-7 passed and gave a canvas of no width, which the strips then read
        // through a null pointer.
        {"0.0000001:0.0000002:0.0000001",
         "The pitch 0.0000001 cannot be printed: a pitch must be at least 5.0."},
        {"4.99:5:0.01", "The pitch 4.99 cannot be printed: a pitch must be at least 5.0."},
        {"60.0000001:60.0000003:0.0000001",
         "The label \"60.0000003\" is too long for the 15 mm label column; use a range with "
         "fewer digits."},
    };
    for (const Bad& b : cases) {
        const std::vector<DecimalValue> pitches = decimal_range(b.range, kMaxPitchBands);
        EXPECT_EQ(test::error_of([&] { build_pitch_chart(job, pitches, sans()); }), b.message)
            << b.range;
    }
    EXPECT_NE(test::error_of([&] { check_pitch_chart(job, {}); }).find("at least one pitch"),
              std::string::npos);
    EXPECT_NO_THROW(check_pitch_chart(job, decimal_range("5:6:1", kMaxPitchBands)));
    // The job's own minimums hold for the chart's densities and width.
    const std::vector<DecimalValue> sixty = decimal_range("60:61:1", kMaxPitchBands);
    const PitchChartJob small_jobs[] = {
        {99.9, 300, 30, 2}, {600, 19.9, 30, 2}, {600, 300, 9.9, 2}, {600, 300, 30, -1}};
    for (const PitchChartJob& small : small_jobs) {
        EXPECT_NE(test::error_of([&] {
                      check_pitch_chart(small, sixty);
                  }).find("A pitch-test chart needs densities of at least 100.0"),
                  std::string::npos);
    }
    EXPECT_NO_THROW(check_pitch_chart(PitchChartJob{100, 20, 10, 0}, sixty));
    // Eight characters still fit, narrowed.
    EXPECT_NO_THROW(
        build_pitch_chart(job, decimal_range("60.00001:60.00002:0.00001", 200), sans()));
}

}  // namespace
}  // namespace trelmo
