// The pitch-test chart: a column of bands, each interlaced at one pitch of a range, so that
// the band that looks even through the lens sheet names the sheet's real pitch on this
// printer. Each band is the canvas of a two-view job (one black view, one white view) at that
// pitch, laid and calibrated by the engine exactly as a job at that measured pitch would be:
// its realised pitch is the job's "used lpic".
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/cancel_token.h"
#include "base/decimal_range.h"
#include "base/progress.h"
#include "imaging/image.h"
#include "imaging/text_render.h"

namespace trelmo {

// The smallest values a job takes (its form refuses less), held by the chart too: a pitch of
// lenses per inch, densities of pixels per inch and the band width in mm.
inline constexpr double kMinPitch = 5.0;
inline constexpr double kMinChartHppi = 100.0;
inline constexpr double kMinChartVppi = 20.0;
inline constexpr double kMinChartWidthMm = 10.0;

inline constexpr std::size_t kMaxPitchBands = 200;
// The labels' font, found with fontconfig.
inline const char* const kPitchLabelFont = "DejaVu Sans";
inline constexpr double kPitchBandHeightMm = 8.0;    // each band's height
inline constexpr double kPitchBandGapMm = 2.0;       // white between two bands
inline constexpr double kPitchLabelColumnMm = 15.0;  // the labels' column left of the bands
inline constexpr double kPitchLabelPaddingMm = 1.0;  // white beside a label in its column
inline constexpr double kPitchLabelHeightMm = 3.5;   // height of a label's digits
inline constexpr double kPitchLabelMinHeightMm = 3.0;
// A label wider than its column is narrowed, never below this share of its natural width.
inline constexpr double kPitchLabelMinCondense = 0.5;

// The values of the job that the chart uses.
struct PitchChartJob {
    double hppi = 0.0;     // horizontal print density, pixels per inch
    double vppi = 0.0;     // vertical print density, pixels per inch
    double fw = 0.0;       // width of every band, mm
    double marginh = 0.0;  // white above the first band and below the last, mm
};

struct PitchBand {
    std::string label;        // the pitch as asked for and printed beside the band: "60.05"
    double pitch = 0.0;       // that pitch as a number
    double used_lpic = 0.0;   // the pitch the band realises
    std::int64_t left = 0;    // the band's first column in the chart
    std::int64_t top = 0;     // its first row
    std::int64_t width = 0;   // its columns
    std::int64_t height = 0;  // its rows
};

struct PitchChart {
    Image image;                   // 8-bit grey, black on white
    std::vector<PitchBand> bands;  // top to bottom, in the order of the pitches
};

// Refuses a chart the job cannot print, before any band is made: no pitches, more than
// kMaxPitchBands, densities or a width below the minimums above, a negative margin, a pitch
// below kMinPitch, or one at which a two-view cell would have strips narrower than one pixel
// at the job's horizontal density. Throws Error.
void check_pitch_chart(const PitchChartJob& job, const std::vector<DecimalValue>& pitches);

// Builds the chart: bands fw wide and kPitchBandHeightMm tall stacked top to bottom in the
// order of `pitches`, kPitchBandGapMm apart, after a label column kPitchLabelColumnMm wide
// that holds each band's label drawn with `font`, black on white, its digits
// kPitchLabelHeightMm tall at print size; marginh of white above and below. Reports each
// finished band to `progress` and checks `cancel` between bands (throwing Cancelled). Throws
// Error as check_pitch_chart does, and when a label does not fit its column or the chart
// cannot be allocated.
PitchChart build_pitch_chart(const PitchChartJob& job, const std::vector<DecimalValue>& pitches,
                             const Font& font, Progress& progress = no_progress(),
                             const CancelToken& cancel = never_cancelled());

// Neighbouring bands that realise the same pitch print the same: the step is finer than the
// calibration can realise at this width and density. The warning naming the first such pair,
// or empty when every band realises a pitch of its own.
std::string equal_bands_warning(const std::vector<PitchBand>& bands);

}  // namespace trelmo
