// One job run of the engine: direction check, reading the sequence, the canvas geometry with
// its targets, then the bands of the print laid and calibrated, into one image or straight
// into the output files. A streamed run computes and writes the bands while the views are
// still being read, each band once the picture rows it lays are there. The sequence is
// released as soon as it has been laid.
#include "seq2print/run/job_run.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

#include "base/checked_math.h"
#include "base/error.h"
#include "base/units.h"
#include "imaging/codecs/codec.h"
#include "imaging/codecs/image_writer.h"
#include "seq2print/canvas/canvas_geometry.h"
#include "seq2print/canvas/interlace.h"
#include "seq2print/canvas/lens_pixels.h"
#include "seq2print/run/print_bands.h"
#include "seq2print/sequence/chkdir.h"
#include "seq2print/sequence/readim.h"
#include "seq2print/sequence/sequence_probe.h"

namespace trelmo {

std::int64_t frame_pixel_count(const EngineJob& job) {
    return checked_mul(mm2pix(job.fw, job.hppi), mm2pix(job.fh, job.vppi), "picture frame");
}

double memory_estimate_bytes(std::int64_t nop) {
    const double mem_margin = 0.9;
    return 3.0 * static_cast<double>(nop) / mem_margin;
}

std::string warning_line(const std::string& warning) {
    return "warning: " + warning;
}

int target_steps(double hppi, double lpic) {
    const std::int64_t steps = trunc_to_int(std::max(hppi / 2.0 / lpic, 7.0));
    if (steps >= std::numeric_limits<int>::max()) {
        throw Error("An alignment target of " + std::to_string(steps) +
                    " steps is too large for a print.");
    }
    const int n = static_cast<int>(steps);
    return n % 2 == 0 ? n + 1 : n;
}

namespace {

Progress& progress_of(const JobRunHooks& hooks) {
    return hooks.progress != nullptr ? *hooks.progress : no_progress();
}

const CancelToken& cancel_of(const JobRunHooks& hooks) {
    return hooks.cancel != nullptr ? *hooks.cancel : never_cancelled();
}

void report(const JobRunHooks& hooks, const char* message) {
    cancel_of(hooks).check();
    if (hooks.on_stage) {
        hooks.on_stage(message);
    }
}

// More views than the print's whole pixels per lens blend into each other at print: the run
// warns and goes on. A sequence too long for one print pixel per view is refused at the
// canvas instead.
void warn_about_view_count(const EngineJob& job, std::size_t views, const JobRunHooks& hooks) {
    const auto nim = static_cast<std::int64_t>(views);
    const std::optional<std::string> warning = view_count_warning(nim, job.hppi, job.lpic);
    if (warning && hooks.on_warning && strip_width(job.hppi, job.lpic, nim) >= 1) {
        hooks.on_warning(*warning);
    }
}

// The reader of the job's sequence, its count warned about before any view is read.
std::unique_ptr<SequenceReader> open_sequence(const EngineJob& job, const std::string& direction,
                                              const std::string& seqpath, Prompt& prompt,
                                              const JobRunHooks& hooks) {
    auto reader = std::make_unique<SequenceReader>(
        job.fw, job.fh, job.lpic, job.vppi, job.imformat, direction, seqpath, prompt,
        ReadingReport{hooks.on_colour_note, hooks.on_warning}, progress_of(hooks),
        cancel_of(hooks));
    warn_about_view_count(job, reader->count(), hooks);
    return reader;
}

// The canvas of `job` for `nim` sequence images in `mode`, with its targets' steps.
CanvasGeometry job_canvas(const EngineJob& job, std::int64_t nim, PixelFormat mode,
                          Prompt& prompt) {
    return canvas_geometry(job.lpic, nim, mode, job.fh, job.fw, job.marginh, job.hppi, job.vppi,
                           job.tpos, target_steps(job.hppi, job.lpic), prompt);
}

// The stages up to the canvas: the sequence read, and its print ready to be computed band by
// band.
struct PreparedJob {
    std::string direction;
    SequenceImages sequence;
    std::optional<PrintBands> bands;
};

PreparedJob prepare_job(const EngineJob& job, const std::string& seqpath, Prompt& prompt,
                        const JobRunHooks& hooks, std::size_t band_rows) {
    PreparedJob p;
    p.direction = chkdir(seqpath, job.direction, prompt);

    report(hooks, "Reading images...");
    p.sequence = open_sequence(job, p.direction, seqpath, prompt, hooks)->read();
    const PixelFormat mode = p.sequence.images.front().format();
    const auto nim = static_cast<std::int64_t>(p.sequence.images.size());
    if (hooks.after_read) {
        hooks.after_read();
    }

    report(hooks, "Creating canvas...");
    p.bands.emplace(job_canvas(job, nim, mode, prompt), p.sequence.images, job.lpic, job.hppi,
                    band_rows);
    return p;
}

void release_sequence(PreparedJob& p) {
    p.bands.reset();
    p.sequence.images.clear();
    p.sequence.images.shrink_to_fit();
}

}  // namespace

JobResult run_job(const EngineJob& job, const std::string& seqpath, Prompt& prompt,
                  const JobRunHooks& hooks) {
    PreparedJob p = prepare_job(job, seqpath, prompt, hooks, 0);
    const PrintBands& bands = *p.bands;

    report(hooks, "Interlacing...");
    report(hooks, "Calibrating...");
    if (hooks.before_calibrate) {
        hooks.before_calibrate(render_canvas(bands), p.sequence.icc_profile);
    }
    JobResult result;
    result.image = render_print(bands, progress_of(hooks), cancel_of(hooks));
    result.lpic = bands.realised_lpic();
    release_sequence(p);
    result.icc_profile = std::move(p.sequence.icc_profile);
    result.direction = p.direction;
    return result;
}

namespace {

// The files of a streamed run, open.
struct OpenFiles {
    std::unique_ptr<ImageWriter> canvas;
    std::unique_ptr<ImageWriter> print;
    // The print's frame: its borders, and one white row of the framed print's width to paint
    // border rows in or to copy white borders from.
    const PrintFrame* frame = nullptr;
    std::vector<std::uint8_t> white_row;
};

std::size_t framed_width(const PrintBands& bands, const PrintFrame& frame) {
    return frame.left + bands.print_width() + frame.right;
}

// Rows [from, to) of the framed print that lie wholly in its borders, painted and written.
void write_border_rows(OpenFiles& f, std::size_t from, std::size_t to) {
    std::vector<std::uint8_t> row(f.white_row.size());
    for (std::size_t y = from; y < to; ++y) {
        std::memcpy(row.data(), f.white_row.data(), row.size());
        if (f.frame->paint) {
            f.frame->paint(y, row.data());
        }
        f.print->write_rows(row.data(), 1, row.size());
    }
}

// The borders beside `rows` rows of the print from `y0`, painted (or white).
void paint_beside(const OpenFiles& f, std::size_t y0, std::size_t rows, std::uint8_t* print,
                  std::size_t row_bytes, std::size_t print_bytes, std::size_t left_bytes) {
    const std::size_t right_at = left_bytes + print_bytes;
    for (std::size_t r = 0; r < rows; ++r) {
        std::uint8_t* row = print + r * row_bytes;
        std::memcpy(row, f.white_row.data(), left_bytes);
        std::memcpy(row + right_at, f.white_row.data() + right_at, row_bytes - right_at);
        if (f.frame->paint) {
            f.frame->paint(f.frame->top + y0 + r, row);
        }
    }
}

OpenFiles open_canvas_file(const PrintBands& bands, const StreamedOutput& files,
                           const WriteOptions& options) {
    OpenFiles f;
    if (files.open_canvas) {
        f.canvas = files.open_canvas(bands.canvas_width(), bands.height(), bands.format(), options);
    } else if (!files.uncalibrated.empty()) {
        f.canvas = open_image_writer(files.uncalibrated, bands.canvas_width(), bands.height(),
                                     bands.format(), options);
    }
    return f;
}

void open_print_file(OpenFiles& f, const PrintBands& bands, const StreamedOutput& files,
                     const WriteOptions& options) {
    const PrintFrame& frame = files.frame;
    const std::size_t width = framed_width(bands, frame);
    const std::size_t height = frame.top + bands.height() + frame.bottom;
    f.print = files.open_print
                  ? files.open_print(width, height, bands.format(), options)
                  : open_image_writer(files.print, width, height, bands.format(), options);
    f.frame = &frame;
    if (!frame.empty()) {
        const Image white_row(width, 1, bands.format(), white(bands.format()));
        f.white_row.assign(white_row.row(0), white_row.row(0) + white_row.row_bytes());
        write_border_rows(f, 0, frame.top);
    }
}

BandBorders band_borders(const PrintFrame& frame) {
    return BandBorders{frame.left, frame.right};
}

BandSink band_writer(const PrintBands& bands, OpenFiles& f) {
    const std::size_t bpp = bands.format().bytes_per_pixel();
    const std::size_t row_bytes = framed_width(bands, *f.frame) * bpp;
    return [&bands, &f, bpp, row_bytes](std::size_t y0, std::size_t rows, std::uint8_t* print,
                                        const std::uint8_t* canvas) {
        if (f.canvas) {
            f.canvas->write_rows(canvas, rows, bands.canvas_width() * bpp);
        }
        if (!f.frame->empty()) {
            paint_beside(f, y0, rows, print, row_bytes, bands.print_width() * bpp,
                         f.frame->left * bpp);
        }
        f.print->write_rows(print, rows, row_bytes);
    };
}

StreamedJob figures_of(const PrintBands& bands, const std::string& direction) {
    StreamedJob result;
    result.lpic = bands.realised_lpic();
    result.direction = direction;
    result.width = bands.print_width();
    result.height = bands.height();
    return result;
}

void finish_files(OpenFiles& f, const JobRunHooks& hooks, const StreamedOutput& files) {
    if (files.saving_stage) {
        report(hooks, "Saving...");
    } else {
        cancel_of(hooks).check();
    }
    if (f.frame != nullptr && !f.frame->empty()) {
        const std::size_t rows = f.print->height();
        write_border_rows(f, rows - f.frame->bottom, rows);
    }
    if (f.canvas) {
        f.canvas->finish();
    }
    f.print->finish();
}

// A prompt that answers nothing: any question or box makes the trial fail.
class TrialPrompt final : public Prompt {
  public:
    bool ask_yes_no(const std::string&, const std::string&) override {
        asked = true;
        return false;
    }
    void show_error(const std::string&, const std::string&) override { asked = true; }
    bool asked = false;
};

// Holds a stage's progress back until the stage has been announced, then passes it on.
class HeldProgress final : public Progress {
  public:
    explicit HeldProgress(Progress& to) : to_(to) {}
    void update(double fraction) noexcept override {
        const std::lock_guard<std::mutex> lock(mutex_);
        last_ = fraction;
        if (open_) {
            to_.update(fraction);
        }
    }
    void open() noexcept {
        const std::lock_guard<std::mutex> lock(mutex_);
        open_ = true;
        if (last_ >= 0.0) {
            to_.update(last_);
        }
    }

  private:
    Progress& to_;
    std::mutex mutex_;
    bool open_ = false;
    double last_ = -1.0;
};

// The streamed run once the sequence has been read: the stages one after another.
StreamedJob stream_read_job(const EngineJob& job, Prompt& prompt, const JobRunHooks& hooks,
                            const StreamedOutput& files, const std::string& direction,
                            SequenceImages sequence) {
    if (hooks.after_read) {
        hooks.after_read();
    }
    report(hooks, "Creating canvas...");
    const CanvasGeometry g = job_canvas(job, static_cast<std::int64_t>(sequence.images.size()),
                                        sequence.images.front().format(), prompt);
    PrintBands bands(g, sequence.images, job.lpic, job.hppi, files.band_rows);
    const WriteOptions options{job.hppi, job.vppi, sequence.icc_profile};

    report(hooks, "Interlacing...");
    OpenFiles f = open_canvas_file(bands, files, options);
    report(hooks, "Calibrating...");
    open_print_file(f, bands, files, options);
    stream_print(bands, f.canvas != nullptr, band_writer(bands, f), progress_of(hooks), {},
                 cancel_of(hooks), band_borders(files.frame));
    const StreamedJob result = figures_of(bands, direction);
    sequence.images.clear();
    sequence.images.shrink_to_fit();
    finish_files(f, hooks, files);
    return result;
}

}  // namespace

StreamedJob stream_job(const EngineJob& job, const std::string& seqpath, Prompt& prompt,
                       const JobRunHooks& hooks, const StreamedOutput& files) {
    const std::string direction = chkdir(seqpath, job.direction, prompt);
    report(hooks, "Reading images...");
    const std::unique_ptr<SequenceReader> opened =
        open_sequence(job, direction, seqpath, prompt, hooks);
    SequenceReader& reader = *opened;

    // When every view streams and the canvas needs no question, the bands are computed and
    // written while the views are still decoded: each band waits for the picture rows it
    // lays. What the user sees keeps its order: the reading's messages, then the stages of
    // the canvas and the calibration, then the files completed; anything that would change
    // that order (a question, a failure to set up) runs the stages one after another.
    std::optional<PrintBands> bands;
    OpenFiles f;
    if (reader.prepare_streaming()) {
        try {
            TrialPrompt trial;
            const CanvasGeometry g = job_canvas(job, static_cast<std::int64_t>(reader.count()),
                                                reader.images().front().format(), trial);
            if (!trial.asked) {
                bands.emplace(g, reader.images(), job.lpic, job.hppi, files.band_rows);
                const WriteOptions options{job.hppi, job.vppi, reader.icc_profile()};
                f = open_canvas_file(*bands, files, options);
                open_print_file(f, *bands, files, options);
            }
        } catch (const std::exception&) {
            // The stages, run in order, meet it again in its place.
            f = OpenFiles{};
            bands.reset();
        }
    }
    if (!bands) {
        return stream_read_job(job, prompt, hooks, files, direction, reader.read());
    }

    HeldProgress band_progress(progress_of(hooks));
    std::exception_ptr band_failure;
    // Set when this thread fails: the bands still to come are not computed.
    CancelToken stop_bands;
    std::thread band_thread([&] {
        try {
            stream_print(
                *bands, f.canvas != nullptr, band_writer(*bands, f), band_progress,
                [&](std::size_t band) {
                    stop_bands.check();
                    reader.wait_rows(bands->picture_rows_needed(band));
                },
                cancel_of(hooks), band_borders(files.frame));
        } catch (...) {
            band_failure = std::current_exception();
        }
    });
    try {
        reader.read_all();
        if (hooks.after_read) {
            hooks.after_read();
        }
        report(hooks, "Creating canvas...");
        report(hooks, "Interlacing...");
        report(hooks, "Calibrating...");
    } catch (...) {
        stop_bands.cancel();
        reader.stop_waiting();
        band_thread.join();
        throw;
    }
    band_progress.open();
    band_thread.join();
    if (band_failure) {
        std::rethrow_exception(band_failure);
    }
    const StreamedJob result = figures_of(*bands, direction);
    bands.reset();
    (void)reader.take();
    finish_files(f, hooks, files);
    return result;
}

double streamed_memory_estimate_bytes(const EngineJob& job, const std::string& seqpath,
                                      bool with_canvas) {
    std::optional<SequenceProbe> probe;
    try {
        probe = probe_sequence(seqpath, job.imformat, job.fw, job.fh, job.lpic, job.vppi);
    } catch (const Error&) {
        // The run reads the folder again and reports what is wrong with it.
    }
    if (!probe) {
        return 0.0;
    }
    // The fitted sequence, and the bands in flight, both at 3 bytes per pixel.
    double bytes = 3.0 * static_cast<double>(probe->count) *
                   static_cast<double>(probe->picture.width) *
                   static_cast<double>(probe->picture.height);
    try {
        TrialPrompt trial;
        const CanvasGeometry g =
            job_canvas(job, probe->count, PixelFormat{ColorType::RGB, 8}, trial);
        if (!trial.asked) {
            bytes += static_cast<double>(print_band_bytes(g, job.lpic, job.hppi, with_canvas)) *
                     static_cast<double>(bands_in_flight());
        }
    } catch (const Error&) {
        // A canvas that cannot be made stops the run before any band.
    }
    return bytes;
}

}  // namespace trelmo
