// The pitch-test chart run: the job file's densities, width and margin, the font, the chart
// built by the engine, the file written through the same writer as prints.
#include "batch/pitch_test_run.h"

#include <filesystem>
#include <new>
#include <string>
#include <vector>

#include "base/atomic_file.h"
#include "base/error.h"
#include "base/message_text.h"
#include "base/number_text.h"
#include "batch/output_check.h"
#include "batch/stage_report.h"
#include "dialogs/getjob/engine_job.h"
#include "dialogs/getjob/job_file.h"
#include "dialogs/getjob/job_tables.h"
#include "dialogs/getjob/job_validation.h"
#include "imaging/codecs/codec.h"
#include "imaging/text_render.h"
#include "seq2print/chart/pitch_chart.h"

namespace trelmo {

namespace {

const char* const kLabelFont = "DejaVu Sans";

const FieldDef& field(const std::string& key) {
    for (const FieldDef& f : job_fields()) {
        if (f.key == key) {
            return f;
        }
    }
    throw Error("The job has no field " + key + ".");
}

// hppi, vppi, fw and marginh of the job file, each validated as the job form validates it.
// The other values of the file play no part in the chart.
PitchChartJob read_chart_job(const std::string& jobfile) {
    const JobRecord opened = read_job_file(jobfile, job_fields(), job_buttons());
    const char* const keys[] = {"hppi", "vppi", "fw", "marginh"};
    Fields used;
    for (const char* key : keys) {
        used.push_back(field(key));
    }
    const JobRecord accepted = validated_job_values(jobfile, opened, used);
    PitchChartJob job;
    job.hppi = accepted.at("hppi").number();
    job.vppi = accepted.at("vppi").number();
    job.fw = accepted.at("fw").number();
    job.marginh = accepted.at("marginh").number();
    return job;
}

// Every pitch must be one that the job form takes as the measured pitch.
void check_pitches(const std::vector<DecimalValue>& pitches) {
    const Fields lpic = {field("lpic")};
    for (const DecimalValue& p : pitches) {
        const ValidationResult v = validate_entries(lpic, {p.text});
        if (!v.ok) {
            throw Error("The pitch " + p.text + " cannot be printed: " + v.message + ".");
        }
    }
}

// Neighbouring bands that realise the same pitch print the same: the step is finer than the
// calibration can realise at this width and density. Says so once, naming the first pair.
void warn_about_equal_bands(const PitchChart& chart, std::ostream& err) {
    for (std::size_t k = 1; k < chart.bands.size(); ++k) {
        const PitchBand& a = chart.bands[k - 1];
        const PitchBand& b = chart.bands[k];
        if (a.used_lpic == b.used_lpic) {
            err << "warning: the bands " << a.label << " and " << b.label
                << " realise the same pitch (" << format_number(a.used_lpic)
                << ") and print alike: the step is finer than this width and density can "
                   "realise; see the used lpic of each band."
                << std::endl;
            return;
        }
    }
}

}  // namespace

int run_pitch_test(const BatchOptions& options, std::ostream& out, std::ostream& err) {
    try {
        check_output_name(options.output);
        const PitchChartJob job = read_chart_job(options.jobfile);
        check_pitches(options.pitches);
        check_pitch_chart(job, options.pitches);
        const Font font = Font::find(kLabelFont);

        StageReport stages(err, options.quiet);
        stages.start("Creating pitch-test chart...");
        const PitchChart chart = build_pitch_chart(job, options.pitches, font);
        warn_about_equal_bands(chart, err);
        stages.start("Saving...");
        write_image(options.output, chart.image, WriteOptions{job.hppi, job.vppi, {}});
        for (const PitchBand& band : chart.bands) {
            out << "pitch " << band.label << ": used lpic " << format_number(band.used_lpic)
                << '\n';
        }
        out.flush();
        stages.start("Chart completed.");
        return 0;
    } catch (const Error& e) {
        err << "trelmo-batch: " << e.what() << std::endl;
        return 1;
    } catch (const std::bad_alloc&) {
        err << "trelmo-batch: not enough memory for this chart" << std::endl;
        return 1;
    } catch (const std::exception& e) {
        err << "trelmo-batch: " << e.what() << std::endl;
        return 1;
    }
}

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
