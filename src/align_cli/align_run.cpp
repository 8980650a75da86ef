// trelmo-align from options to the finished folder.
#include "align_cli/align_run.h"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <mutex>
#include <optional>
#include <system_error>

#include "align/align.h"
#include "align_cli/align_report.h"
#include "align_cli/frame_sources.h"
#include "base/atomic_file.h"
#include "base/command_line.h"
#include "base/error.h"
#include "base/message_text.h"
#include "base/parallel.h"
#include "imaging/codecs/codec.h"
#include "job/engine_job.h"
#include "seq2print/sequence/readim.h"
#include "views/view_folder.h"

namespace trelmo {

namespace {

const char* const kIndicator = "LR.txt";

// The folder must not hold a sequence already, nor the opposite indicator.
void check_output_folder(const std::string& outdir) {
    std::error_code ec;
    if (!std::filesystem::is_directory(outdir, ec)) {
        return;
    }
    for (const char* code : {"jpg", "png", "tif"}) {
        if (const std::optional<int> nod = numbering_width(outdir, code)) {
            throw Error(path_for_message(outdir) + " already holds a sequence (" + lex(1, *nod) +
                        "." + code + "); choose a folder without one.");
        }
    }
    if (std::filesystem::is_regular_file(outdir + "/RL.txt", ec)) {
        throw Error(path_for_message(outdir) +
                    " holds the indicator RL.txt (a right-to-left sequence); the aligned frames "
                    "are left to right.");
    }
}

// The output format: the job's, else --format, else PNG (TIFF for 16-bit or CMYK frames).
std::string output_format(const AlignOptions& o, const std::optional<EngineJob>& job,
                          PixelFormat format) {
    const std::string code = job ? job->imformat : o.format;
    if (format.is_cmyk() && !code.empty() && code != "tif") {
        throw Error(
            "The frames are CMYK, which only TIFF holds; give --format tif (or a job "
            "whose image format is tif).");
    }
    if (!code.empty()) {
        return code;
    }
    return format.is_cmyk() || format.bits == 16 ? "tif" : "png";
}

// The frames' luma copies for the estimate, read a few at a time (each original is dropped
// once its copies are made); every frame's profile is kept for its output.
struct Loaded {
    std::vector<align::AlignFrame> frames;
    std::vector<std::vector<std::uint8_t>> profiles;
    std::vector<std::string> warnings;
};

Loaded load_all(const std::vector<FrameSource>& sources, const CancelToken& cancel) {
    Loaded l;
    l.frames.resize(sources.size());
    l.profiles.resize(sources.size());
    std::vector<std::vector<std::string>> warnings(sources.size());
    parallel_tasks(sources.size(), [&](std::size_t i) {
        cancel.check();
        DecodedImage d = load_frame(sources[i], cancel);
        l.profiles[i] = std::move(d.icc_profile);
        warnings[i] = std::move(d.warnings);
        l.frames[i] = align::prepare_frame(d.image, sources[i].name);
    });
    for (auto& w : warnings) {
        l.warnings.insert(l.warnings.end(), w.begin(), w.end());
    }
    return l;
}

align::AlignSettings settings_of(const AlignOptions& o, std::size_t frames) {
    align::AlignSettings s;
    if (o.reference) {
        if (*o.reference > frames) {
            throw Error("--reference " + std::to_string(*o.reference) +
                        " names no frame: there are " + std::to_string(frames) + ".");
        }
        s.reference = *o.reference - 1;
    }
    if (o.key_x) {
        s.has_key = true;
        s.key_x = *o.key_x;
        s.key_y = *o.key_y;
    }
    s.exposure = !o.no_exposure;
    s.crop = !o.no_crop;
    return s;
}

// Every frame read again, warped and written; a few at a time so that memory holds only
// those frames' originals and outputs.
void write_frames(const std::vector<FrameSource>& sources, const Loaded& loaded,
                  const align::AlignReport& report, const std::vector<std::string>& files,
                  const CancelToken& cancel, Progress& progress) {
    std::atomic<std::size_t> done{0};
    std::mutex progress_lock;
    ordered_pipeline(
        sources.size(), std::min<std::size_t>(3, worker_count()),
        [&](std::size_t i, std::size_t) {
            cancel.check();
            DecodedImage d = load_frame(sources[i], cancel);
            if (d.image.width() != loaded.frames[i].width ||
                d.image.height() != loaded.frames[i].height) {
                throw Error(quoted_path_for_message(sources[i].name) +
                            " changed while it was aligned.");
            }
            const Image aligned = align::apply_alignment(d.image, report, i);
            d.image = Image();
            WriteOptions w;
            w.icc_profile = loaded.profiles[i];
            write_image(files[i], aligned, w);
            const std::lock_guard<std::mutex> hold(progress_lock);
            progress.update(static_cast<double>(++done) / static_cast<double>(sources.size()));
        },
        [](std::size_t, std::size_t) {});
}

void tell(std::ostream& err, const std::vector<std::string>& warnings) {
    for (const std::string& w : warnings) {
        err << "warning: " << w << std::endl;
    }
}

}  // namespace

int run_align(const AlignOptions& o, std::ostream& out, std::ostream& err,
              const CancelToken& cancel, Progress& progress) {
    try {
        std::optional<EngineJob> job;
        if (!o.job.empty()) {
            job = read_engine_job(o.job);
        }
        check_output_folder(o.outdir);
        const std::vector<FrameSource> sources = list_frames(o);
        Loaded loaded = load_all(sources, cancel);
        const align::AlignSettings settings = settings_of(o, sources.size());
        const align::AlignReport report = align::align_frames(loaded.frames, settings, cancel);
        const PixelFormat format = loaded.frames[0].format;
        const std::string code = output_format(o, job, format);

        ReportContext context;
        for (const FrameSource& s : sources) {
            context.names.push_back(s.name);
        }
        if (job) {
            ImageSize size;
            size.width = report.output.width;
            size.height = report.output.height;
            const FittedSize fitted =
                fit_picture(job->fw, job->fh, job->lpic, job->vppi, size, o.job);
            context.lens = static_cast<double>(size.width) / static_cast<double>(fitted.width);
        }
        context.cmyk = format.is_cmyk();
        context.channels = static_cast<std::size_t>(format.colour_channels());
        context.exposure_asked = !o.no_exposure;
        context.crop = !o.no_crop;
        context.order_given = !o.order.empty();
        context.outdir = o.outdir;

        std::vector<std::string> names;
        for (std::size_t i = 1; i <= sources.size(); ++i) {
            names.push_back(lex(static_cast<std::int64_t>(i), 0) + "." + code);
        }
        std::error_code ec;
        const bool has_indicator =
            std::filesystem::is_regular_file(o.outdir + "/" + kIndicator, ec);
        std::vector<std::string> all = names;
        if (!has_indicator) {
            all.push_back(kIndicator);
        }
        ViewFolder folder(o.outdir, all);
        std::vector<std::string> files;
        for (const std::string& n : names) {
            files.push_back(folder.path(n));
        }
        write_frames(sources, loaded, report, files, cancel, progress);
        if (!has_indicator) {
            write_file_atomically(folder.path(kIndicator),
                                  "The frames of this folder are a left-to-right sequence.\n");
        }
        folder.commit();
        tell(err, loaded.warnings);
        tell(err, report_warnings(report, context));
        if (!o.quiet) {
            for (const std::string& line : report_lines(report, context)) {
                out << line << '\n';
            }
            out.flush();
        }
        return 0;
    } catch (...) {
        return failure_status("trelmo-align", "aligning these frames", err);
    }
}

}  // namespace trelmo
