// trelmo-align from options to the finished folder.
#include "align_cli/align_run.h"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <mutex>
#include <new>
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

// Runs the alignment in two passes over the originals. estimate_alignment decodes the frames once
// for their reduced copies and profiles and has align_frames work out the report; write_frames
// decodes them again and applies it at full depth. Sources, frames, profiles, report and output
// files share one index, so none of them may be reordered or filtered alone. run_align checks the
// output folder before the first pass, commits the new files after the second, and turns an
// exception from either into the exit status.
const char* const kIndicator = "LR.txt";
// Originals decoded at once while the estimate's copies are made.
constexpr std::size_t kFramesInFlight = 4;

// The folder must not hold a sequence already, nor the opposite indicator.
void check_output_folder(const std::string& outdir) {
    // With an error code a missing folder gives false instead of throwing; there is then nothing
    // to clash with.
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
    // An LR.txt is not refused, since it says the same as the output; run_align leaves it as it
    // is.
    if (std::filesystem::is_regular_file(outdir + "/RL.txt", ec)) {
        throw Error(path_for_message(outdir) +
                    " holds the indicator RL.txt (a right-to-left sequence); the aligned frames "
                    "are left to right.");
    }
}

// The output format: the job's, else --format, else PNG (TIFF for 16-bit or CMYK frames).
std::string output_format(const AlignOptions& o, const std::optional<EngineJob>& job,
                          PixelFormat format) {
    // With a job, --format is not looked at.
    const std::string code = job ? job->imformat : o.format;
    // An empty code passes, because the default further down is TIFF for CMYK anyway.
    if (format.is_cmyk() && !code.empty() && code != "tif") {
        throw Error(
            "The frames are CMYK, which only TIFF holds; give --format tif (or a job "
            "whose image format is tif).");
    }
    if (!code.empty()) {
        return code;
    }
    // The bit depth matters for this default alone: 16-bit frames go to PNG or JPEG when that was
    // asked for.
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
    // Sized before the workers start, so that they fill separate slots without a lock and no
    // vector grows under them.
    l.frames.resize(sources.size());
    l.profiles.resize(sources.size());
    std::vector<std::vector<std::string>> warnings(sources.size());
    // At most four originals at once (each copy is made in parallel rows), so that the peak
    // does not grow with the machine's cores.
    ordered_pipeline(
        sources.size(), std::min<std::size_t>(kFramesInFlight, worker_count()),
        [&](std::size_t i, std::size_t) {
            cancel.check();
            DecodedImage d = load_frame(sources[i], cancel);
            l.profiles[i] = std::move(d.icc_profile);
            // Kept per frame for now: workers may finish in any order, and appending to one shared
            // list would need a lock.
            warnings[i] = std::move(d.warnings);
            l.frames[i] = align::prepare_frame(d.image, sources[i].name);
        },
        [](std::size_t, std::size_t) {});
    // Joined by index, so the warnings follow the order of the frames and not that of the
    // decoding.
    for (auto& w : warnings) {
        l.warnings.insert(l.warnings.end(), w.begin(), w.end());
    }
    return l;
}

align::AlignSettings settings_of(const AlignOptions& o, std::size_t frames) {
    align::AlignSettings s;
    if (o.reference) {
        // With three frames, 3 becomes index 2 and 4 is refused. The parser lets nothing below 1
        // through, so the subtraction cannot wrap.
        if (*o.reference > frames) {
            throw Error("--reference " + std::to_string(*o.reference) +
                        " names no frame: there are " + std::to_string(frames) + ".");
        }
        s.reference = *o.reference - 1;
    }
    // parse_key sets both coordinates or neither, so one test covers the two.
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
void write_frames(const std::vector<FrameSource>& sources, const AlignEstimate& loaded,
                  const align::AlignReport& report, const std::vector<std::string>& files,
                  const CancelToken& cancel, Progress& progress) {
    std::atomic<std::size_t> done{0};
    std::mutex progress_lock;
    ordered_pipeline(
        sources.size(), std::min<std::size_t>(3, worker_count()),
        [&](std::size_t i, std::size_t) {
            cancel.check();
            DecodedImage d = load_frame(sources[i], cancel);
            // The report's transforms were worked out for the size seen in the first pass and
            // would not fit a file that has since been replaced by one of another size.
            if (d.image.width() != loaded.frames[i].width ||
                d.image.height() != loaded.frames[i].height) {
                throw Error(quoted_path_for_message(sources[i].name) +
                            " changed while it was aligned.");
            }
            const Image aligned = align::apply_alignment(d.image, report, i);
            // Lets go of the original's pixels before the write, so that a worker does not hold
            // both pictures while encoding.
            d.image = Image();
            WriteOptions w;
            // The profile comes from the first pass; the one decoded again with d is not used.
            w.icc_profile = loaded.profiles[i];
            write_image(files[i], aligned, w);
            // The count is raised and reported under one lock, so the fraction never steps back:
            // without it, a worker at 2 of 4 could report 0.5 after another had reported 0.75.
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

AlignEstimate estimate_alignment(const AlignOptions& o, const CancelToken& cancel) {
    AlignEstimate e;
    std::optional<EngineJob> job;
    if (!o.job.empty()) {
        // Read before any frame is decoded, so an unusable job file stops the run early.
        job = read_engine_job(o.job);
    }
    e.sources = list_frames(o);
    Loaded loaded = load_all(e.sources, cancel);
    e.frames = std::move(loaded.frames);
    e.profiles = std::move(loaded.profiles);
    e.reader_warnings = std::move(loaded.warnings);
    // Needs e.frames in place already; settings_of gets the number of sources to check
    // --reference.
    e.report = align::align_frames(e.frames, settings_of(o, e.sources.size()), cancel);
    // The first frame's format stands for the whole sequence, so there must be at least one frame.
    const PixelFormat format = e.frames[0].format;
    e.format = output_format(o, job, format);
    ReportContext& c = e.context;
    for (const FrameSource& s : e.sources) {
        c.names.push_back(s.name);
    }
    if (job) {
        ImageSize size;
        size.width = e.report.output.width;
        size.height = e.report.output.height;
        const FittedSize fitted = fit_picture(job->fw, job->fh, job->lpic, job->vppi, size, o.job);
        // An output 3000 pixels wide with a fitted width of 500 gives 6.0, and a parallax of 12 px
        // then reads as 2.00 lens widths. The casts keep the fraction. Without a job, lens stays 0
        // and the report leaves lens widths out.
        c.lens = static_cast<double>(size.width) / static_cast<double>(fitted.width);
    }
    c.cmyk = format.is_cmyk();
    c.channels = static_cast<std::size_t>(format.colour_channels());
    c.exposure_asked = !o.no_exposure;
    c.crop = !o.no_crop;
    c.order_given = !o.order.empty();
    c.outdir = o.outdir;
    return e;
}

int run_align(const AlignOptions& o, std::ostream& out, std::ostream& err,
              const CancelToken& cancel, Progress& progress) {
    try {
        // Done first, so that an unsuitable folder is reported before the long work of decoding.
        check_output_folder(o.outdir);
        const AlignEstimate e = estimate_alignment(o, cancel);
        std::vector<std::string> names;
        for (std::size_t i = 1; i <= e.sources.size(); ++i) {
            names.push_back(lex(static_cast<std::int64_t>(i), 0) + "." + e.format);
        }
        std::error_code ec;
        const bool has_indicator =
            std::filesystem::is_regular_file(o.outdir + "/" + kIndicator, ec);
        // Lists what the new folder adds. An indicator already present is left off and not written
        // again, while names keeps to the frames so that its indices match the sources.
        std::vector<std::string> all = names;
        if (!has_indicator) {
            all.push_back(kIndicator);
        }
        ViewFolder folder(o.outdir, all);
        std::vector<std::string> files;
        for (const std::string& n : names) {
            // Paths are asked of the folder object, not built from OUTDIR, because the files are
            // not to appear there before the commit.
            files.push_back(folder.path(n));
        }
        write_frames(e.sources, e, e.report, files, cancel, progress);
        if (!has_indicator) {
            write_file_atomically(folder.path(kIndicator),
                                  "The frames of this folder are a left-to-right sequence.\n");
        }
        // Must follow the last write, the indicator's included; an exception before this point
        // skips it.
        folder.commit();
        // Warnings come after the commit, so a run that fails earlier prints its error without
        // them. --quiet silences the report below but not these.
        tell(err, e.reader_warnings);
        tell(err, report_warnings(e.report, e.context));
        if (!o.quiet) {
            for (const std::string& line : report_lines(e.report, e.context)) {
                out << line << '\n';
            }
            out.flush();
        }
        return 0;
    } catch (...) {
        // Called inside the handler, while the exception is still the current one; it is not
        // passed as an argument, so the call cannot be moved out of the catch block.
        return failure_status("trelmo-align", "these frames", err);
    }
}

}  // namespace trelmo
