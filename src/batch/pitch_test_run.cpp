// The pitch-test chart run: the job file's densities, width and margin, the font, the chart
// built by the engine, the file written through the same writer as prints.
#include "batch/pitch_test_run.h"

#include <filesystem>
#include <string>
#include <vector>

#include "base/atomic_file.h"
#include "base/command_line.h"
#include "base/error.h"
#include "base/message_text.h"
#include "base/number_text.h"
#include "batch/stage_report.h"
#include "imaging/codecs/codec.h"
#include "imaging/codecs/output_check.h"
#include "imaging/text_render.h"
#include "job/chart_job.h"
#include "seq2print/chart/pitch_chart.h"

namespace trelmo {

// Builds and saves a chart with one band per requested pitch, and supplies the help text that
// explains it. The output name, the job and the pitches are checked before anything is drawn, then
// the image is written, and the band lines are printed only after that, so a write that throws
// leaves none of them on the output. An exception at any of these steps ends in the one handler,
// which yields the exit status.
int run_pitch_test(const BatchOptions& options, std::ostream& out, std::ostream& err) {
    try {
        check_output_name(options.output);
        const PitchChartJob job = read_chart_job(options.jobfile);
        check_chart_pitches(options.pitches);
        check_pitch_chart(job, options.pitches);
        const Font font = Font::find(kPitchLabelFont);

        // Lives inside the try block, so a throw destroys it, and its destructor clears any
        // progress line, before the handler prints the reason.
        StageReport stages(err, options.quiet);
        stages.start("Creating pitch-test chart...");
        const PitchChart chart = build_pitch_chart(job, options.pitches, font);
        // Goes straight to err, so quiet does not silence it, and the chart is still saved.
        if (const std::string warning = equal_bands_warning(chart.bands); !warning.empty()) {
            err << "warning: " << warning << std::endl;
        }
        stages.start("Saving...");
        write_image(options.output, chart.image, WriteOptions{job.hppi, job.vppi, {}});
        for (const PitchBand& band : chart.bands) {
            out << "pitch " << band.label << ": used lpic " << format_number(band.used_lpic)
                << '\n';
        }
        // Flushed before the last stage message so that, where both streams share a terminal, the
        // band lines appear above it.
        out.flush();
        stages.start("Chart completed.");
        return 0;
    } catch (...) {
        // The exception is not passed as an argument, so this call has to stay inside the handler,
        // where it is still the current exception.
        return failure_status("trelmo-batch", "this chart", err);
    }
}

// The band line's format, the limit of 200 and the exit statuses are typed out in this text, so a
// change to them in the code must be repeated here. The example range 59.8:60.4:0.05 spans 0.6 /
// 0.05 = 12 steps, so 13 bands.
std::string pitch_test_help_text() {
    return "Pitch-test chart (--pitch-test FROM:TO:STEP JOBFILE OUTPUT):\n"
           "  Finds the pitch of a lens sheet as this printer prints it. The chart holds one band\n"
           "  per pitch FROM, FROM+STEP, ... up to TO (at most 200), top to bottom in rising\n"
           "  pitch, each labelled on its left. Every band is what a job at that measured pitch\n"
           "  prints; only hppi, vppi, fw (the bands' width) and marginh of JOBFILE are used.\n"
           "  Standard output gets one line per band, \"pitch 60.05: used lpic 60.0497...\": the\n"
           "  pitch asked for and the pitch the band realises.\n"
           "  1. Print the chart at the job's densities with no scaling (no \"fit to page\").\n"
           "  2. Lay the lens sheet on it, lenses running along the bands' stripes.\n"
           "  3. Look from the distance the print will be viewed at and tilt the sheet: the band\n"
           "     whose pitch matches turns evenly black, then evenly white; the others show dark\n"
           "     bars, fewer the closer they are.\n"
           "  4. Print a narrower range around that band with a smaller STEP, and enter the\n"
           "     best band's used lpic as the job's measured pitch (lpic).\n"
           "  A wider fw realises pitches more finely; bands that realise the same pitch print\n"
           "  alike, and a warning says so.\n"
           "  Exit status: 2 for a range that is not FROM:TO:STEP with FROM < TO, STEP > 0 and\n"
           "  at most 200 values; 1 for a pitch the job cannot print or a chart not written,\n"
           "  in which case OUTPUT is neither written nor replaced.\n"
           "  Example: trelmo-batch --pitch-test 59.8:60.4:0.05 job.txt chart.tif\n";
}

}  // namespace trelmo
