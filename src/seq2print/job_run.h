// One job run of the engine, shared by the window program and trelmo-batch so that both
// produce the same print from the same job: direction check, reading the sequence, the
// canvas with its targets, interlacing and calibration.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/progress.h"
#include "imaging/image.h"
#include "seq2print/prompt.h"

namespace trelmo {

// The job's values as the engine takes them.
struct EngineJob {
    double hppi = 0.0;             // horizontal print density, pixels per inch
    double vppi = 0.0;             // vertical print density, pixels per inch
    double lpic = 0.0;             // measured lens pitch, lenses per inch
    double fw = 0.0;               // picture width, mm
    double fh = 0.0;               // picture height, mm
    double marginh = 0.0;          // each vertical margin, mm
    std::string direction = "LR";  // "Sequence direction" code
    std::string imformat = "jpg";  // "Images format" code
    std::string tpos = "ext";      // "Alignment pattern position" code
};

// The pixel count of the picture frame at print density:
// mm2pix(fw, hppi) * mm2pix(fh, vppi).
std::int64_t frame_pixel_count(const EngineJob& job);

// The memory estimate of a job in bytes: 3 bytes per frame pixel over a margin of 0.9.
double memory_estimate_bytes(std::int64_t nop);

// The number of steps of an alignment target: max(hppi / 2 / lpic, 7) truncated, made odd.
int target_steps(double hppi, double lpic);

struct JobRunHooks {
    // Called as each stage starts, with its message ("Reading images...", "Creating
    // canvas...", "Interlacing...", "Calibrating...").
    std::function<void(const std::string& stage)> on_stage;
    // Called once the sequence has been read, before the canvas is created.
    std::function<void()> after_read;
    // Called while the sequence is read: a note for each view converted into the print's
    // colour space, a warning for each profile left out of the print and each conversion
    // made without colour management.
    std::function<void(const std::string& note)> on_colour_note;
    std::function<void(const std::string& warning)> on_colour_warning;
    // Called with the finished canvas, and the colour profile the print will carry, just
    // before the canvas is calibrated.
    std::function<void(const Image& canvas, const std::vector<std::uint8_t>& icc_profile)>
        before_calibrate;
    // Hears the share done of the stage that runs: reading, interlacing, calibrating.
    Progress* progress = nullptr;
};

struct JobResult {
    Image image;        // the calibrated print image
    double lpic = 0.0;  // the pitch the print realises
    // The sequence's first image's profile when it fits the print's colour space (sRGB for a
    // Lab first image); empty otherwise.
    std::vector<std::uint8_t> icc_profile;
    std::string direction;  // the direction used after the indicator files were considered
};

// Runs a job on the sequence folder `seqpath`. Questions and error boxes go through
// `prompt`. Throws EndRequest when the job cannot go on after a message was shown, and Error
// for every other failure.
JobResult run_job(const EngineJob& job, const std::string& seqpath, Prompt& prompt,
                  const JobRunHooks& hooks);

}  // namespace trelmo
