// The pitch-test chart: one engine canvas per band, labels drawn beside them.
//
// A band is made by the same geometry, strip function and calibration as a job's print, in
// their whole-canvas form (Interlace; the job run computes the same canvas in bands of rows):
// a canvas at the band's pitch for a sequence of two views, "Internal" so that the canvas is
// the frame alone (fw wide), no vertical margin, the picture (the black view and the white
// view, each one pixel per cell) laid with the strip function and the canvas calibrated with
// the job's horizontal density. So each band's cells have the width that a job at that
// measured pitch would print and the band's realised pitch is that job's "used lpic".
// Alignment targets are left out: they change no width, and the chart needs none.
#include "seq2print/chart/pitch_chart.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "base/checked_math.h"
#include "base/error.h"
#include "base/number_text.h"
#include "base/units.h"
#include "imaging/image_ops.h"
#include "imaging/pixel_format.h"
#include "seq2print/canvas/interlace.h"
#include "seq2print/prompt.h"
#include "seq2print/run/job_run.h"

namespace trelmo {

namespace {

const PixelFormat kGrey{ColorType::L, 8};
constexpr std::int64_t kViews = 2;

// The chart's checks come first, so the engine's message box is never needed.
class NoPrompt final : public Prompt {
  public:
    bool ask_yes_no(const std::string&, const std::string&) override { return false; }
    void show_error(const std::string&, const std::string&) override {}
};

// A band as the engine made it. Both views are solid and the canvas has no margin and no
// target, so every row of the calibrated canvas is the same: the band keeps its first row
// only, and the chart repeats it over the band's height. The chart's bands then never hold
// more memory than one canvas, whatever their count.
struct Band {
    Image row;
    std::int64_t rows = 0;
    double used_lpic = 0.0;
};

Band make_band(const PitchChartJob& job, double pitch) {
    NoPrompt prompt;
    Interlace inter(pitch, kViews, kGrey, kPitchBandHeightMm, job.fw, 0.0, job.hppi, job.vppi,
                    "int", target_steps(job.hppi, pitch), prompt);
    const auto cells = static_cast<std::size_t>(inter.frame_ncells);
    const auto rows = static_cast<std::size_t>(inter.framehp);
    const std::vector<Image> views = {Image(cells, rows, kGrey, black(kGrey)),
                                      Image(cells, rows, kGrey, white(kGrey))};
    inter.interlace(views);
    inter.calibrate(pitch, job.hppi);
    const auto width = static_cast<std::int64_t>(inter.im.width());
    return Band{crop(inter.im, Box{0, 0, width, 1}), inter.framehp, inter.lpic};
}

// The ink height of the digits at an em `em_width` by `em_height` pixels (unhinted, it depends on
// the height alone).
double digit_height(const Font& font, double em_width, double em_height) {
    return static_cast<double>(font.render("0123456789", em_width, em_height).height());
}

struct LabelSize {
    double em_width = 0.0;
    double em_height = 0.0;
};

// The em size at which the digits are kPitchLabelHeightMm tall (never under
// kPitchLabelMinHeightMm) and square at print size, narrowed when the widest label would not
// fit between the column's paddings.
LabelSize label_size(const Font& font, const PitchChartJob& job,
                     const std::vector<DecimalValue>& pitches, std::int64_t room) {
    const double aspect = job.hppi / job.vppi;  // pixels across per pixel down, for a square
    const double wanted = kPitchLabelHeightMm / 25.4 * job.vppi;
    const double least = std::ceil(kPitchLabelMinHeightMm / 25.4 * job.vppi);
    // Digit height grows in proportion to the em; measure it once at a large size.
    const double reference = 200.0;
    LabelSize size;
    size.em_height = wanted * reference / digit_height(font, reference, reference);
    for (int i = 0; i < 8 && digit_height(font, size.em_height * aspect, size.em_height) < least;
         ++i) {
        size.em_height *= 1.02;
    }
    size.em_width = size.em_height * aspect;

    const DecimalValue* widest = &pitches.front();
    std::size_t widest_px = 0;
    for (const DecimalValue& p : pitches) {
        const std::size_t w = font.render(p.text, size.em_width, size.em_height).width();
        if (w > widest_px) {
            widest_px = w;
            widest = &p;
        }
    }
    const double natural = size.em_width;
    for (int i = 0; i < 8 && static_cast<std::int64_t>(widest_px) > room; ++i) {
        size.em_width *= 0.99 * static_cast<double>(room) / static_cast<double>(widest_px);
        widest_px = font.render(widest->text, size.em_width, size.em_height).width();
    }
    if (static_cast<std::int64_t>(widest_px) > room ||
        size.em_width < kPitchLabelMinCondense * natural) {
        throw Error("The label \"" + widest->text + "\" is too long for the " +
                    std::to_string(std::lround(kPitchLabelColumnMm)) +
                    " mm label column; use a range with fewer digits.");
    }
    return size;
}

}  // namespace

void check_pitch_chart(const PitchChartJob& job, const std::vector<DecimalValue>& pitches) {
    if (pitches.empty()) {
        throw Error("A pitch-test chart needs at least one pitch.");
    }
    if (pitches.size() > kMaxPitchBands) {
        throw Error("A pitch-test chart holds at most " + std::to_string(kMaxPitchBands) +
                    " bands, not " + std::to_string(pitches.size()) + ".");
    }
    if (!(job.hppi >= kMinChartHppi && job.vppi >= kMinChartVppi && job.fw >= kMinChartWidthMm &&
          job.marginh >= 0 && std::isfinite(job.hppi) && std::isfinite(job.vppi) &&
          std::isfinite(job.fw) && std::isfinite(job.marginh))) {
        throw Error("A pitch-test chart needs densities of at least " +
                    format_number(kMinChartHppi) + " (horizontal) and " +
                    format_number(kMinChartVppi) +
                    " (vertical) pixels per inch, a width of at least " +
                    format_number(kMinChartWidthMm) + " mm and a margin of at least 0.");
    }
    for (const DecimalValue& p : pitches) {
        if (!(p.value >= kMinPitch)) {
            throw Error("The pitch " + p.text + " cannot be printed: a pitch must be at least " +
                        format_number(kMinPitch) + ".");
        }
        if (strip_width(job.hppi, p.value, kViews) < 1) {
            throw Error("The pitch " + p.text + " cannot be printed at " + format_number(job.hppi) +
                        " pixels per inch: a lens cell would hold less than one pixel per view.");
        }
    }
}

PitchChart build_pitch_chart(const PitchChartJob& job, const std::vector<DecimalValue>& pitches,
                             const Font& font, Progress& progress, const CancelToken& cancel) {
    check_pitch_chart(job, pitches);
    const std::int64_t label_cols = mm2pix(kPitchLabelColumnMm, job.hppi);
    const std::int64_t padding = mm2pix(kPitchLabelPaddingMm, job.hppi);
    const std::int64_t band_rows = mm2pix(kPitchBandHeightMm, job.vppi);
    const std::int64_t gap_rows = mm2pix(kPitchBandGapMm, job.vppi);
    const std::int64_t margin_rows = mm2pix(job.marginh, job.vppi);
    const LabelSize size = label_size(font, job, pitches, label_cols - 2 * padding);

    std::vector<Band> bands;
    bands.reserve(pitches.size());
    std::size_t widest = 0;
    for (std::size_t k = 0; k < pitches.size(); ++k) {
        cancel.check();
        bands.push_back(make_band(job, pitches[k].value));
        widest = std::max(widest, bands.back().row.width());
        progress.update(0.9 * static_cast<double>(k + 1) / static_cast<double>(pitches.size()));
    }

    const auto n = static_cast<std::int64_t>(pitches.size());
    const std::int64_t width =
        checked_add(label_cols, static_cast<std::int64_t>(widest), "chart width");
    const std::int64_t height =
        checked_add(checked_mul(2, margin_rows, "chart height"),
                    checked_add(checked_mul(n, band_rows, "chart height"),
                                checked_mul(n - 1, gap_rows, "chart height"), "chart height"),
                    "chart height");
    cancel.check();
    PitchChart chart;
    chart.image = Image(static_cast<std::size_t>(width), static_cast<std::size_t>(height), kGrey,
                        white(kGrey));
    for (std::int64_t k = 0; k < n; ++k) {
        const DecimalValue& p = pitches[static_cast<std::size_t>(k)];
        Band& band = bands[static_cast<std::size_t>(k)];
        PitchBand placed;
        placed.label = p.text;
        placed.pitch = p.value;
        placed.used_lpic = band.used_lpic;
        placed.left = label_cols;
        placed.top = margin_rows + k * (band_rows + gap_rows);
        placed.width = static_cast<std::int64_t>(band.row.width());
        placed.height = band.rows;
        for (std::int64_t y = 0; y < placed.height; ++y) {
            paste(chart.image, band.row, placed.left, placed.top + y);
        }

        // The label stands right-aligned in its column, centred on the band's height.
        const Image label = font.render(p.text, size.em_width, size.em_height);
        const auto lw = static_cast<std::int64_t>(label.width());
        const auto lh = static_cast<std::int64_t>(label.height());
        paste(chart.image, label, label_cols - padding - lw,
              placed.top + floor_div(placed.height - lh, 2));
        chart.bands.push_back(std::move(placed));
    }
    progress.update(1.0);
    return chart;
}

std::string equal_bands_warning(const std::vector<PitchBand>& bands) {
    for (std::size_t k = 1; k < bands.size(); ++k) {
        const PitchBand& a = bands[k - 1];
        const PitchBand& b = bands[k];
        if (a.used_lpic == b.used_lpic) {
            return "the bands " + a.label + " and " + b.label + " realise the same pitch (" +
                   format_number(a.used_lpic) +
                   ") and print alike: the step is finer than this width and density can "
                   "realise; see the used lpic of each band.";
        }
    }
    return {};
}

}  // namespace trelmo
