// The print preview of trelmo-batch: after the print is written, the simulated view at the
// centre of every strip (view-01.png ... in the order the eye meets them moving left to
// right), an animated sweep across the cell and back (sweep.webp), and one line per view
// saying how far it is from the sequence image it should show.
#pragma once

#include <optional>
#include <ostream>
#include <string>

#include "seq2print/preview/print_file_reduction.h"
#include "seq2print/run/job_run.h"

namespace trelmo {

struct PreviewRequest {
    std::string dir;                  // folder the preview files go to
    std::optional<double> lens_lpic;  // a lens sheet of another pitch than the print's
};

// Creates the preview folder (with its missing parents) when it does not exist yet. Throws
// Error when it cannot, or when the path names something other than a folder.
void prepare_preview_folder(const std::string& dir);

// Writes the preview of the print file `print`, the print of `job` made from the sequence in
// `seqdir` read in `direction`, lying in its file `at` (inside the borders of its marks). The
// print is read back strip by strip, never held whole. Prints one line per view to `out`.
// Throws Error on failure.
void write_preview(const PreviewRequest& request, const EngineJob& job, const std::string& seqdir,
                   const std::string& direction, const std::string& print, std::ostream& out,
                   const PrintInFile& at = {});

}  // namespace trelmo
