// One job run of the engine, shared by the window program and trelmo-batch so that both
// produce the same print from the same job: direction check, reading the sequence, the
// canvas with its targets, interlacing and calibration, computed in bands of rows; the whole
// print in memory for the window program, or streamed to its file for trelmo-batch.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "base/cancel_token.h"
#include "base/progress.h"
#include "imaging/codecs/image_file.h"
#include "imaging/codecs/image_writer.h"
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

// A warning of the run as every front end shows and logs it: "warning: " and the warning.
std::string warning_line(const std::string& warning);

struct JobRunHooks {
    // Called as each stage starts, with its message ("Reading images...", "Creating
    // canvas...", "Interlacing...", "Calibrating...").
    std::function<void(const std::string& stage)> on_stage;
    // Called once the sequence has been read, before the canvas is created.
    std::function<void()> after_read;
    // Called while the sequence is read: a note for each view converted into the print's
    // colour space.
    std::function<void(const std::string& note)> on_colour_note;
    // The run's warnings (without "warning: ", see warning_line), every front end shows them:
    // more views than the print's whole pixels per lens (once, before the views are read);
    // then, view by view in strip order, each profile left out of the print, each conversion
    // made without colour management and each view stretched to view 1's shape.
    std::function<void(const std::string& warning)> on_warning;
    // Called with the finished canvas, and the colour profile the print will carry, just
    // before the canvas is calibrated.
    std::function<void(const Image& canvas, const std::vector<std::uint8_t>& icc_profile)>
        before_calibrate;
    // Hears the share done of the stage that runs: reading, interlacing, calibrating.
    Progress* progress = nullptr;
    // Whoever may stop the run (a closed window, Ctrl-C) sets it; the run checks it as each
    // stage starts and between bands, and then throws Cancelled. Null: the run is not stopped.
    const CancelToken* cancel = nullptr;
};

struct JobResult {
    Image image;        // the calibrated print image
    double lpic = 0.0;  // the pitch the print realises
    // The sequence's first image's profile when it fits the print's colour space (sRGB for a
    // Lab first image); empty otherwise.
    std::vector<std::uint8_t> icc_profile;
    std::string direction;  // the direction used after the indicator files were considered
};

// Runs a job on the sequence folder `seqpath` and returns the whole print image. Questions and
// error boxes go through `prompt`. Throws EndRequest when the job cannot go on after a message
// was shown, and Error for every other failure.
JobResult run_job(const EngineJob& job, const std::string& seqpath, Prompt& prompt,
                  const JobRunHooks& hooks);

// Opens the writer that takes the print's rows, once the print's size and format are known.
using PrintWriterOpener = std::function<std::unique_ptr<ImageWriter>(
    std::size_t width, std::size_t height, PixelFormat format, const WriteOptions& options)>;

// White borders that a streamed run puts around the calibrated print (the canvas file, when
// written, has none), and what is drawn on them. The print file is then left + print width +
// right pixels by top + print height + bottom rows, the print's pixels unchanged at (left,
// top).
struct PrintFrame {
    std::size_t left = 0;
    std::size_t top = 0;
    std::size_t right = 0;
    std::size_t bottom = 0;
    // Paints row `y` of the framed print into `row` (framed width pixels): every pixel of a row
    // above or below the print, only the border pixels of a row beside it. Called once per row,
    // in order, on one thread. Without it the borders are left white.
    std::function<void(std::size_t y, std::uint8_t* row)> paint;
    bool empty() const { return left == 0 && top == 0 && right == 0 && bottom == 0; }
};

// What a streamed run writes.
struct StreamedOutput {
    StreamedOutput(std::string print_file = "", std::string uncalibrated_file = "",
                   std::size_t rows_per_band = 0)
        : print(std::move(print_file)),
          uncalibrated(std::move(uncalibrated_file)),
          band_rows(rows_per_band) {}

    std::string print;          // the file of the calibrated print
    std::string uncalibrated;   // the file of the canvas before calibration, when not empty
    std::size_t band_rows = 0;  // rows per band; 0 chooses bands of about 4 MiB
    // When set, the print's rows go to the writer it opens instead of the file `print`.
    PrintWriterOpener open_print;
    // The same for the canvas before calibration and the file `uncalibrated`.
    PrintWriterOpener open_canvas;
    // True: the files are completed in a stage "Saving..." of their own. False: within
    // "Calibrating..." (a print kept aside, to be saved later).
    bool saving_stage = true;
    // Borders around the print, for printer's marks; none by default.
    PrintFrame frame;
};

struct StreamedJob {
    double lpic = 0.0;       // the pitch the print realises
    std::string direction;   // the direction used after the indicator files were considered
    std::size_t width = 0;   // of the print (its frame's borders not counted)
    std::size_t height = 0;  // of the print
};

// Runs a job like run_job but never holds the canvas or the print whole: bands of rows are
// laid, calibrated and written to `files` as they are computed, writing overlapping with
// computing, and computing with reading when every view streams (see SequenceReader). The files'
// bytes equal those that writing run_job's print (and the canvas given to before_calibrate) would
// give. The stages are reported as run_job reports them, then "Saving..." while the files are
// completed. Nothing is left at the files' names on failure. `before_calibrate` is not called: the
// canvas never exists whole.
StreamedJob stream_job(const EngineJob& job, const std::string& seqpath, Prompt& prompt,
                       const JobRunHooks& hooks, const StreamedOutput& files);

// The memory a streamed run of `job` on `seqpath` holds at its peak, in bytes: the fitted
// sequence and the bands in flight (print_band_bytes, with the canvas's rows when the run
// also writes the canvas), at 3 bytes per pixel. A folder whose sequence cannot be probed
// counts as an empty sequence, a canvas that cannot be made as no bands (the run itself then
// says why).
double streamed_memory_estimate_bytes(const EngineJob& job, const std::string& seqpath,
                                      bool with_canvas);

}  // namespace trelmo
