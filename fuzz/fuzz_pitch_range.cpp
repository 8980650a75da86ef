// Fuzzes the pitch-test chart's input: a range FROM:TO:STEP and the job's values. Any text and
// values are refused with an Error, or give a chart whose bands each stand at one pitch of
// the range with a positive realised pitch. The first 16 bytes give the job's densities,
// width and margin; the rest is the range.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "base/decimal_range.h"
#include "base/error.h"
#include "imaging/text_render.h"
#include "seq2print/chart/pitch_chart.h"

namespace {

// A job value from 4 input bytes: small values around the job form's minimums, as the
// fuzzer can reach them, and the odd extreme one.
double job_value(const std::uint8_t* p, double scale) {
    std::uint32_t v = 0;
    std::memcpy(&v, p, 4);
    if ((v >> 28) == 0xF) {
        float f = 0;
        std::memcpy(&f, p, 4);
        return f;
    }
    return static_cast<double>(v % 4096) * scale;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 16) {
        return 0;
    }
    trelmo::PitchChartJob job;
    job.hppi = job_value(data, 1.0);
    job.vppi = job_value(data + 4, 1.0);
    job.fw = job_value(data + 8, 0.1);
    job.marginh = job_value(data + 12, 0.1) - 1.0;
    const std::string_view text(reinterpret_cast<const char*>(data + 16), size - 16);
    try {
        const std::vector<trelmo::DecimalValue> pitches =
            trelmo::decimal_range(text, trelmo::kMaxPitchBands);
        trelmo::check_pitch_chart(job, pitches);
        // Charts of a few small bands only: the big ones are the same code many times over.
        if (pitches.size() > 4 || job.hppi * job.fw > 2e5 || job.vppi > 1200 || job.marginh > 20) {
            return 0;
        }
        static const trelmo::Font font = trelmo::Font::find("DejaVu Sans");
        const trelmo::PitchChart chart = trelmo::build_pitch_chart(job, pitches, font);
        if (chart.bands.size() != pitches.size()) {
            std::abort();
        }
        for (const trelmo::PitchBand& b : chart.bands) {
            if (!(b.used_lpic > 0) || !std::isfinite(b.used_lpic) || b.width <= 0 ||
                b.left + b.width > static_cast<std::int64_t>(chart.image.width())) {
                std::abort();
            }
        }
    } catch (const trelmo::Error&) {
    }
    return 0;
}
