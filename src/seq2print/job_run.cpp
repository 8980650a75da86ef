// One job run of the engine: direction check, reading the sequence, the canvas geometry with
// its targets, then the bands of the print laid and calibrated, into one image or straight
// into the output files. The sequence is released as soon as it has been laid.
#include "seq2print/job_run.h"

#include <algorithm>
#include <limits>
#include <memory>
#include <optional>
#include <utility>

#include "base/checked_math.h"
#include "base/error.h"
#include "base/units.h"
#include "imaging/codecs/codec.h"
#include "seq2print/canvas_geometry.h"
#include "seq2print/chkdir.h"
#include "seq2print/print_bands.h"
#include "seq2print/readim.h"

namespace trelmo {

// The product goes through checked_mul, so a frame whose pixel count does not fit 64 bits raises
// an Error instead of wrapping to a wrong size.
std::int64_t frame_pixel_count(const EngineJob& job) {
    return checked_mul(mm2pix(job.fw, job.hppi), mm2pix(job.fh, job.vppi), "picture frame");
}

// The count is turned into a double before it is multiplied, so a large frame cannot overflow. For
// 9,000,000 frame pixels the result is 27,000,000 / 0.9 = 30,000,000 bytes.
double memory_estimate_bytes(std::int64_t nop) {
    const double mem_margin = 0.9;
    return 3.0 * static_cast<double>(nop) / mem_margin;
}

int target_steps(double hppi, double lpic) {
    const std::int64_t steps = trunc_to_int(std::max(hppi / 2.0 / lpic, 7.0));
    // Refusing everything from the int maximum upwards keeps both the cast and the later n + 1
    // within range.
    if (steps >= std::numeric_limits<int>::max()) {
        throw Error("An alignment target of " + std::to_string(steps) +
                    " steps is too large for a print.");
    }
    const int n = static_cast<int>(steps);
    // An even count goes up, not down, so the minimum of 7 holds. At 1440 pixels and 60 lenses per
    // inch, 12 becomes 13; at 720 and 60, the 6 is first raised to 7 and stays.
    return n % 2 == 0 ? n + 1 : n;
}

namespace {

// Gives the stages a reference they can use without a null test, even when the caller set no
// progress.
Progress& progress_of(const JobRunHooks& hooks) {
    return hooks.progress != nullptr ? *hooks.progress : no_progress();
}

// The test is needed because calling an empty std::function throws.
void report(const JobRunHooks& hooks, const char* message) {
    if (hooks.on_stage) {
        hooks.on_stage(message);
    }
}

// The stages up to the canvas: the sequence read, and its print ready to be computed band by
// band.
struct PreparedJob {
    std::string direction;
    SequenceImages sequence;
    // Optional because the bands can only be built once the sequence has been read, and because
    // release_sequence must be able to drop them ahead of the images.
    std::optional<PrintBands> bands;
};

PreparedJob prepare_job(const EngineJob& job, const std::string& seqpath, Prompt& prompt,
                        const JobRunHooks& hooks, std::size_t band_rows) {
    PreparedJob p;
    // The direction settled here, not the one in the job, is used for reading and is what both
    // kinds of run return.
    p.direction = chkdir(seqpath, job.direction, prompt);

    report(hooks, "Reading images...");
    p.sequence =
        readim(job.fw, job.fh, job.lpic, job.vppi, job.imformat, p.direction, seqpath, prompt,
               ColourReport{hooks.on_colour_note, hooks.on_colour_warning}, progress_of(hooks));
    // The first image sets the pixel format of the whole print. Calling front() relies on readim
    // having returned at least one image.
    const PixelFormat mode = p.sequence.images.front().format();
    const auto nim = static_cast<std::int64_t>(p.sequence.images.size());
    if (hooks.after_read) {
        hooks.after_read();
    }

    report(hooks, "Creating canvas...");
    const int nsteps = target_steps(job.hppi, job.lpic);
    const CanvasGeometry g = canvas_geometry(job.lpic, nim, mode, job.fh, job.fw, job.marginh,
                                             job.hppi, job.vppi, job.tpos, nsteps, prompt);
    p.bands.emplace(g, p.sequence.images, job.lpic, job.hppi, band_rows);
    return p;
}

// Drops the bands before the images they were built from. Any reference to the bands is dead
// afterwards, so callers must take the pitch and sizes first; the profile and direction in `p`
// stay usable. Clearing destroys the images, and shrink_to_fit asks for the vector's own storage
// back.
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
    // The whole canvas is rendered only when a hook wants it, so a run without the hook does not
    // spend that memory.
    if (hooks.before_calibrate) {
        hooks.before_calibrate(render_canvas(bands), p.sequence.icc_profile);
    }
    JobResult result;
    result.image = render_print(bands, progress_of(hooks));
    result.lpic = bands.realised_lpic();
    // The pitch has been read by now, and `bands` must not be touched below this line. The profile
    // lies outside the image list, so it can still be moved out.
    release_sequence(p);
    result.icc_profile = std::move(p.sequence.icc_profile);
    result.direction = p.direction;
    return result;
}

StreamedJob stream_job(const EngineJob& job, const std::string& seqpath, Prompt& prompt,
                       const JobRunHooks& hooks, const StreamedOutput& files) {
    PreparedJob p = prepare_job(job, seqpath, prompt, hooks, files.band_rows);
    const PrintBands& bands = *p.bands;
    const WriteOptions options{job.hppi, job.vppi, p.sequence.icc_profile};

    report(hooks, "Interlacing...");
    std::unique_ptr<ImageWriter> canvas_file;
    // An empty path means that no canvas file is wanted. The writer then stays null, and that null
    // decides below whether canvas rows are requested and written.
    if (!files.uncalibrated.empty()) {
        canvas_file = open_image_writer(files.uncalibrated, bands.canvas_width(), bands.height(),
                                        bands.format(), options);
    }
    report(hooks, "Calibrating...");
    std::unique_ptr<ImageWriter> print_file = open_image_writer(
        files.print, bands.print_width(), bands.height(), bands.format(), options);
    const std::size_t bpp = bands.format().bytes_per_pixel();
    // The callback ignores its first argument and hands the writers no row position, so the bands
    // have to arrive from top to bottom for the files to come out right. The last argument of
    // write_rows is the byte length of a tightly packed row, which differs between canvas and
    // print because their widths do.
    stream_print(
        bands, canvas_file != nullptr,
        [&](std::size_t, std::size_t rows, const std::uint8_t* print, const std::uint8_t* canvas) {
            if (canvas_file) {
                canvas_file->write_rows(canvas, rows, bands.canvas_width() * bpp);
            }
            print_file->write_rows(print, rows, bands.print_width() * bpp);
        },
        progress_of(hooks));

    // Everything taken from `bands` is copied before release_sequence destroys it.
    StreamedJob result;
    result.lpic = bands.realised_lpic();
    result.direction = p.direction;
    result.width = bands.print_width();
    result.height = bands.height();
    release_sequence(p);

    report(hooks, "Saving...");
    if (canvas_file) {
        canvas_file->finish();
    }
    print_file->finish();
    return result;
}

// Adds the sequence, at 3 bytes per fitted pixel, to a fixed allowance for the bands. With 4 bands
// in flight and 10 views of 1000 x 2000 pixels this is 67,108,864 + 60,000,000 bytes. If the
// numbering is not recognised, the folder holds no images or an Error is thrown, the band share
// alone is returned.
double streamed_memory_estimate_bytes(const EngineJob& job, const std::string& seqpath) {
    // Bands: about 4 MiB of print rows each, with their extended rows for the calibration
    // (twice the canvas's width) and a canvas band.
    const double band = 16.0 * 1024 * 1024;
    double bytes = band * static_cast<double>(bands_in_flight());
    try {
        const std::optional<int> nod = numbering_width(seqpath, job.imformat);
        if (!nod) {
            return bytes;
        }
        const std::int64_t n = count_sequence(seqpath, job.imformat, *nod);
        if (n == 0) {
            return bytes;
        }
        // Only picture number 1 is probed; the others are assumed to be fitted to the same size.
        const std::string first = sequence_file_path(seqpath, 1, *nod, job.imformat);
        const FittedSize size =
            fit_picture(job.fw, job.fh, job.lpic, job.vppi, probe_image_size(first), first);
        bytes += 3.0 * static_cast<double>(n) * static_cast<double>(size.width) *
                 static_cast<double>(size.height);
    } catch (const Error&) {
        // The run reads the folder again and reports what is wrong with it.
    }
    return bytes;
}

}  // namespace trelmo
