// One job run of the engine: direction check, reading the sequence, the canvas with its
// targets, interlacing and calibration. The sequence is released as soon as it has been
// laid onto the canvas.
#include "seq2print/job_run.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "base/checked_math.h"
#include "base/error.h"
#include "base/units.h"
#include "seq2print/chkdir.h"
#include "seq2print/interlace.h"
#include "seq2print/readim.h"

namespace trelmo {

std::int64_t frame_pixel_count(const EngineJob& job) {
    return checked_mul(mm2pix(job.fw, job.hppi), mm2pix(job.fh, job.vppi), "picture frame");
}

double memory_estimate_bytes(std::int64_t nop) {
    const double mem_margin = 0.9;
    return 3.0 * static_cast<double>(nop) / mem_margin;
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

JobResult run_job(const EngineJob& job, const std::string& seqpath, Prompt& prompt,
                  const JobRunHooks& hooks) {
    const auto stage = [&hooks](const char* message) {
        if (hooks.on_stage) {
            hooks.on_stage(message);
        }
    };

    Progress& progress = hooks.progress != nullptr ? *hooks.progress : no_progress();
    const std::string dir = chkdir(seqpath, job.direction, prompt);

    stage("Reading images...");
    SequenceImages sequence =
        readim(job.fw, job.fh, job.lpic, job.vppi, job.imformat, dir, seqpath, prompt,
               ColourReport{hooks.on_colour_note, hooks.on_colour_warning}, progress);
    const PixelFormat mode = sequence.images.front().format();
    const auto nim = static_cast<std::int64_t>(sequence.images.size());
    if (hooks.after_read) {
        hooks.after_read();
    }

    stage("Creating canvas...");
    const int nsteps = target_steps(job.hppi, job.lpic);
    Interlace inter(job.lpic, nim, mode, job.fh, job.fw, job.marginh, job.hppi, job.vppi, job.tpos,
                    nsteps, prompt);
    inter.paste_targets(nsteps, 1.0, 1.0);

    stage("Interlacing...");
    inter.interlace(sequence.images, progress);
    sequence.images.clear();
    sequence.images.shrink_to_fit();

    stage("Calibrating...");
    if (hooks.before_calibrate) {
        hooks.before_calibrate(inter.im, sequence.icc_profile);
    }
    inter.calibrate(job.lpic, job.hppi, progress);

    JobResult result;
    result.image = std::move(inter.im);
    result.lpic = inter.lpic;
    result.icc_profile = std::move(sequence.icc_profile);
    result.direction = dir;
    return result;
}

}  // namespace trelmo
