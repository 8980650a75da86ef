// What the preview window shows, without any window: a print opened against its job file,
// the number of views and the picture it was made with (as far as they can be known), the
// reduced copy that views are taken from, and the view at an eye position.
//
// The print's size hardly depends on the number of views (the calibration brings every cell
// to about hppi / lpic print pixels), so the count comes from --views, or from the sequence
// folder (given, or the job file's own folder when it holds the job's numbered images and
// their count fits the print). When neither tells, the largest count that fits is taken:
// strips of one pixel, the finest steps across the cell. The picture's size (which places
// its cells, to half a cell) comes from the sequence's first image; without the sequence the
// picture is taken to fill the frame.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/cancel_token.h"
#include "base/progress.h"
#include "imaging/image.h"
#include "seq2print/preview/lens_view.h"
#include "seq2print/preview/print_file_reduction.h"
#include "seq2print/preview/print_geometry.h"
#include "seq2print/run/job_run.h"

namespace trelmo {

struct PreviewArgs {
    std::string jobfile;
    std::string print;
    std::optional<std::int64_t> views;  // --views N
    std::string sequence;               // --sequence DIR, empty for the job file's folder
    double bleed_mm = 0.0;              // --bleed MM: the print is its bleed job's
    bool marks = false;                 // --marks: the print lies inside its marks' borders
    bool slug = false;                  // --slug: a slug line below it
};

struct PreviewModel {
    EngineJob job;                 // the job whose print it is (the bleed job with --bleed)
    std::int64_t print_width = 0;  // of the print, its marks' borders not counted
    std::int64_t print_height = 0;
    PrintInFile at;                           // where the print lies in its file
    std::vector<std::int64_t> fitting_views;  // the view counts this print's size allows
    std::int64_t views = 0;                   // the count in use
    std::string views_source;                 // how it was found, for the status line
    FittedSize picture;                       // cells by rows
    ReducedPrint reduced;  // the geometry of the reduced copy (its image is by_column)
    Image by_column;       // the print reduced for quick views, on its side (columns_of)
};

// Rows of the reduced copy: enough for any screen.
inline constexpr std::size_t kPreviewRows = 900;

// The view counts a print of width x height pixels of `job` can have been made with. Throws
// Error, naming the print and the job file, when it is no print of this job.
std::vector<std::int64_t> print_view_counts(const EngineJob& job, std::int64_t width,
                                            std::int64_t height, const std::string& print,
                                            const std::string& jobfile);

// Opens the print against its job. Throws Error with a message for the user when the job
// file or the print cannot be read, the print is not a print of this job, or --views or
// --sequence do not fit it. `progress` hears the share of the print read, `cancel` is checked
// while it is read (throwing Cancelled).
PreviewModel open_preview(const PreviewArgs& args, Progress& progress = no_progress(),
                          const CancelToken& cancel = never_cancelled());

// Switches to another view count from fitting_views (the reduced copy stays).
void set_preview_views(PreviewModel& model, std::int64_t views);

// The view at eye position t in [0, 1] from the left, through a sheet of `lens_lpic` lenses
// per inch, as 8-bit RGB: one column per lens, the reduced copy's rows.
Image preview_view(const PreviewModel& model, double t, double lens_lpic);

// The size that shows the picture's true aspect within `max_width` x `max_height`.
DisplaySize preview_display_size(const PreviewModel& model, std::size_t max_width,
                                 std::size_t max_height);

}  // namespace trelmo
