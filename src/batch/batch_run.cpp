// The job of trelmo-batch: the same engine run as the window program's, with the job file
// read and validated like the job form's entries, questions answered from the command line,
// stage messages and warnings on standard error. The print is streamed to its file in bands.
#include "batch/batch_run.h"

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <memory>
#include <new>
#include <string>
#include <system_error>

#include "base/atomic_file.h"
#include "base/command_line.h"
#include "base/error.h"
#include "base/free_memory.h"
#include "base/message_text.h"
#include "base/number_text.h"
#include "batch/preview_run.h"
#include "batch/stage_report.h"
#include "batch/terminal_prompt.h"
#include "imaging/codecs/codec.h"
#include "imaging/codecs/output_check.h"
#include "imaging/codecs/pdf_colour_plan.h"
#include "job/engine_job.h"
#include "seq2print/press/bleed_job.h"
#include "seq2print/press/press_run.h"
#include "seq2print/run/job_run.h"

namespace trelmo {

namespace {

std::string format_bytes(double bytes) {
    char buf[64];
    if (bytes >= 1e9) {
        std::snprintf(buf, sizeof buf, "%.1f GB", bytes / 1e9);
    } else {
        std::snprintf(buf, sizeof buf, "%.1f MB", bytes / 1e6);
    }
    return buf;
}

// The streamed run holds the fitted sequence and a few bands, never the whole canvas (nor does
// its preview, which reads the print back strip by strip): the warning compares that with the
// free memory.
void warn_about_memory(const EngineJob& job, const PressOptions& press, const std::string& job_name,
                       const std::string& seqdir, bool with_canvas, std::ostream& err) {
    const double mem = press_memory_estimate_bytes(job, press, job_name, seqdir, with_canvas);
    std::uint64_t free = 0;
    try {
        free = system_free_memory();
    } catch (const Error&) {
        return;  // the system does not tell: nothing to compare with
    }
    if (mem > static_cast<double>(free)) {
        err << "warning: Your requirement exceeds the PC memory capacity at present (about "
            << format_bytes(mem) << " needed, " << format_bytes(static_cast<double>(free))
            << " available); going on." << std::endl;
    }
}

// The PDF/X options of a .pdf OUTPUT: the printing condition's profile read and checked, the
// document's date fixed, all before the run.
PdfOptions pdf_options_of(const BatchOptions& options) {
    PdfOptions pdf;
    pdf.level = options.pdf_level;
    pdf.output_condition = options.output_condition;
    pdf.time = pdf_document_time();
    if (!options.output_intent.empty()) {
        read_output_intent(options.output_intent, pdf);
    }
    return pdf;
}

// Where the rows of `path` (the print, or the canvas before calibration) go: a PDF/X writer
// with `pdf`, whose level and printing condition are said (and warned about) once, by the
// first writer opened.
PrintWriterOpener pdf_opener(const std::string& path, const BatchOptions& options,
                             const PdfOptions& pdf, StageReport& stages, std::ostream& err,
                             std::shared_ptr<bool> said) {
    return [path, &options, pdf, &stages, &err, said](std::size_t width, std::size_t height,
                                                      PixelFormat format,
                                                      const WriteOptions& written) {
        // The boxes come with the print (the press run's trim and bleed); the rest as asked.
        const WriteOptions o = with_pdf_options(written, pdf);
        const PdfColourPlan plan = plan_pdf_colour(path, format, o);
        stages.clear_progress();
        if (!*said && !options.quiet) {
            err << pdf_level_name(plan.level) << ", printing condition: " << plan.condition_info
                << std::endl;
        }
        for (const std::string& w : plan.warnings) {
            if (!*said) {
                err << warning_line(w) << std::endl;
            }
        }
        *said = true;
        return open_image_writer(path, width, height, format, o);
    };
}

// The run's stages and progress on `stages`; colour notes belong to the stage output, the
// run's warnings are shown even with --quiet.
JobRunHooks batch_hooks(bool quiet, StageReport& stages, std::ostream& err) {
    JobRunHooks hooks;
    hooks.on_stage = [&stages](const std::string& stage) { stages.start(stage); };
    hooks.progress = &stages;
    hooks.on_colour_note = [quiet, &stages, &err](const std::string& note) {
        if (!quiet) {
            stages.clear_progress();
            err << note << std::endl;
        }
    };
    hooks.on_warning = [&stages, &err](const std::string& warning) {
        stages.clear_progress();
        err << warning_line(warning) << std::endl;
    };
    return hooks;
}

// The preview of the written print, read back strip by strip.
void write_batch_preview(const BatchOptions& options, const EngineJob& job, const PressJob& pressed,
                         std::ostream& out) {
    try {
        // A press print is the print of its bleed job, inside its marks' borders.
        PrintInFile at;
        if (pressed.layout) {
            const PressLayout& l = *pressed.layout;
            at = PrintInFile{static_cast<std::size_t>(l.canvas.left),
                             static_cast<std::size_t>(l.canvas.top),
                             static_cast<std::size_t>(l.width), static_cast<std::size_t>(l.height)};
        }
        write_preview(PreviewRequest{options.preview, options.lens_lpic},
                      bleed_job(job, options.bleed_mm), options.seqdir, pressed.run.direction,
                      options.output, out, at);
    } catch (const Error& e) {
        // The print itself is good and stays; say so with the preview's failure.
        throw Error("The print " + quoted_path_for_message(options.output) +
                    " was written; its preview was not: " + e.what());
    }
}

}  // namespace

int run_batch(const BatchOptions& options, std::ostream& out, std::ostream& err) {
    try {
        check_output_name(options.output);
        if (!options.uncalibrated.empty()) {
            check_output_name(options.uncalibrated);
        }
        const EngineJob job = read_engine_job(options.jobfile);
        const bool pdf = is_pdf_output(options.output);
        const PdfOptions pdf_options = pdf ? pdf_options_of(options) : PdfOptions{};
        if (!options.preview.empty()) {
            prepare_preview_folder(options.preview);
        }
        std::error_code ec;
        if (!std::filesystem::is_directory(options.seqdir, ec)) {
            throw Error(path_for_message(options.seqdir) + ": no such folder");
        }
        const PressOptions press{options.bleed_mm, options.marks, options.slug};
        const std::string job_name = std::filesystem::path(options.jobfile).filename().string();
        warn_about_memory(job, press, job_name, options.seqdir, !options.uncalibrated.empty(), err);

        TerminalPrompt prompt(err, options.follow_indicator);
        StageReport stages(err, options.quiet, &err == &std::cerr && standard_error_is_terminal());
        const JobRunHooks hooks = batch_hooks(options.quiet, stages, err);
        // The print goes to its files band by band as it is computed.
        StreamedOutput files{options.output, options.uncalibrated, 0};
        if (pdf) {
            // Said once, though a writer opened on trial may be opened again in the stages'
            // order. A PDF canvas before calibration takes the print's PDF/X options.
            const auto said = std::make_shared<bool>(false);
            files.open_print = pdf_opener(options.output, options, pdf_options, stages, err, said);
            if (is_pdf_output(options.uncalibrated)) {
                files.open_canvas =
                    pdf_opener(options.uncalibrated, options, pdf_options, stages, err, said);
            }
        }
        const PressJob pressed =
            stream_press_job(job, press, job_name, options.seqdir, prompt, hooks, files);
        const StreamedJob& result = pressed.run;
        stages.clear_progress();
        out << "used lpic: " << format_number(result.lpic) << std::endl;
        if (pressed.layout) {
            for (const std::string& line : press_lines(*pressed.layout, pressed.picture_note)) {
                out << line << '\n';
            }
            out << std::flush;
        }
        if (!options.preview.empty()) {
            stages.start("Writing preview...");
            write_batch_preview(options, job, pressed, out);
        }
        stages.start("Job completed.");
        return 0;
    } catch (...) {
        // An EndRequest: the engine's error box has already said why.
        return failure_status("trelmo-batch", "this job", err);
    }
}

}  // namespace trelmo
