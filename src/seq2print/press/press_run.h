// The job run of a print ready for the press: the bleed job streamed band by band, as any
// print is, with the marks and the slug line painted into white borders around each band's
// rows on their way to the file. What the run makes is known before it starts (the sequence's
// probe gives the view count and the fitted picture, the calibration's plan the print's size
// and pitch), so a slug line too long for the print, or a bleed whose picture leaves
// background inside the trim, is refused before any file is opened.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "seq2print/press/press_sheet.h"
#include "seq2print/run/job_run.h"

namespace trelmo {

struct PressJob {
    StreamedJob run;                    // the bleed job's run (width, height: the canvas's)
    std::optional<PressLayout> layout;  // none when no press option was asked for
    std::string picture_note;           // how the picture meets the trim, for the output
};

// Runs `job` (its frame is the trim) with `options` on `seqpath` into `files`. `job_name` is
// the job file's name for the slug line. Without any option it is exactly stream_job(job).
// Throws Error for a bleed out of range, a slug line too long for the print, and a bleed
// whose picture leaves background inside the trim (with the figure and the least bleed that
// holds it).
PressJob stream_press_job(const EngineJob& job, const PressOptions& options,
                          const std::string& job_name, const std::string& seqpath, Prompt& prompt,
                          const JobRunHooks& hooks, StreamedOutput files);

// The sheet a press run of `job` on `seqpath` makes, with the print's colours assumed RGB;
// nothing when the folder holds no sequence or the canvas cannot be made (the run says why).
std::optional<PressSheet> plan_press_sheet(const EngineJob& job, const PressOptions& options,
                                           const std::string& job_name, const std::string& seqpath);

// The memory a press run holds at its peak: the streamed run's of the bleed job, its bands
// wider by the borders, and the marks' sprites.
double press_memory_estimate_bytes(const EngineJob& job, const PressOptions& options,
                                   const std::string& job_name, const std::string& seqpath,
                                   bool with_canvas);

// How the picture meets the trim: "the picture covers the trim" with the background strip
// that stays in the bleed, or where it reaches inside the trim and by how much.
std::string picture_note(const PressLayout& layout);

// The lines every front end shows of a press print: "print: " its size in pixels and mm,
// "trim: " the trim asked for and where it lies as realised, "bleed box: ", where the
// marks-free print lies inside the borders (when it has them), "picture: " `note`.
std::vector<std::string> press_lines(const PressLayout& layout, const std::string& note);

// Throws Error when the layout's picture leaves background inside the trim of a bleed.
void check_picture_covers_trim(const PressLayout& layout);

}  // namespace trelmo
