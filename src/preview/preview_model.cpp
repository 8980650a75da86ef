// Opening a print for the preview window: job file, print, view count, picture, reduced copy.
#include "preview/preview_model.h"

#include <algorithm>
#include <filesystem>

#include "base/error.h"
#include "base/message_text.h"
#include "base/number_text.h"
#include "imaging/codecs/codec.h"
#include "job/engine_job.h"
#include "seq2print/press/bleed_job.h"
#include "seq2print/press/press_sheet.h"
#include "seq2print/preview/print_file_reduction.h"
#include "seq2print/sequence/sequence_probe.h"

namespace trelmo {

namespace {

bool fits(const std::vector<std::int64_t>& counts, std::int64_t n) {
    return std::find(counts.begin(), counts.end(), n) != counts.end();
}

std::string size_text(std::int64_t w, std::int64_t h) {
    return std::to_string(w) + " x " + std::to_string(h) + " pixels";
}

// The reduced copy, made while the print is read: a print of gigapixels is never held whole.
void reduce(PreviewModel& m, const std::string& path, Progress& progress,
            const CancelToken& cancel) {
    // The geometry is worked out from the job, the view count and the picture, and the position in
    // the file from m.at, so all four must be settled before this call. That is why open_preview
    // comes here last.
    ReducedPrint reduced = reduce_print_file(path, print_geometry(m.job, m.views, m.picture),
                                             kPreviewRows, progress, cancel, m.at);
    m.reduced.geometry = reduced.geometry;
    // columns_of consumes the reduced print, so its geometry is saved first. From here on the
    // pixels live in by_column alone, and m.reduced serves for its geometry only.
    m.by_column = columns_of(std::move(reduced));
}

// A print with marks or a slug line: the print itself lies inside the borders, at the
// offset its marks give it; its rows are those of every print of its job.
void place_in_borders(PreviewModel& m, const PreviewArgs& args) {
    const SideBorders b = press_side_borders(m.job.hppi, m.job.vppi, args.marks);
    // Neither the view count nor the picture is known yet, so one view and the whole frame stand
    // in for them; only the height is used.
    const std::int64_t rows = print_geometry(m.job, 1, whole_frame(m.job)).print_height;
    // The width is measured from the file, while the height comes from the job, so whatever lies
    // below the print need not be measured. With a file of 1000 x 800, side borders of 50, a top
    // border of 40 and 700 rows, the print is 900 x 700 at (50, 40).
    const std::int64_t width = m.print_width - b.left - b.right;
    if (width < 2 || m.print_height < b.top + rows) {
        throw Error(quoted_path_for_message(args.print) + " is " +
                    size_text(m.print_width, m.print_height) +
                    ", too small for a print of this job with its marks.");
    }
    // Keeps the size of the whole file, so it must be filled before the two lines below cut
    // print_width and print_height down to the print itself.
    m.at = PrintInFile{static_cast<std::size_t>(b.left), static_cast<std::size_t>(b.top),
                       static_cast<std::size_t>(m.print_width),
                       static_cast<std::size_t>(m.print_height)};
    m.print_width = width;
    m.print_height = rows;
}

}  // namespace

std::vector<std::int64_t> print_view_counts(const EngineJob& job, std::int64_t width,
                                            std::int64_t height, const std::string& print,
                                            const std::string& jobfile) {
    std::vector<std::int64_t> counts = fitting_view_counts(job, width, height);
    if (counts.empty()) {
        // Only for the message: one view over the whole frame gives a typical size to compare
        // with.
        const PrintGeometry any = print_geometry(job, 1, whole_frame(job));
        throw Error(quoted_path_for_message(print) + " is not a print of the job " +
                    quoted_path_for_message(jobfile) + ": it is " + size_text(width, height) +
                    ", a print of this job is about " +
                    size_text(any.print_width, any.print_height) + ".");
    }
    return counts;
}

PreviewModel open_preview(const PreviewArgs& args, Progress& progress, const CancelToken& cancel) {
    PreviewModel m;
    // The bleed job replaces the one read from the file for everything that follows, including the
    // size and pitch the sequence is probed with.
    m.job = bleed_job(read_engine_job(args.jobfile), args.bleed_mm);
    // Only the size is needed for now. The pixels are read by reduce at the end, after the checks
    // of job, sequence and views have had their chance to throw.
    const ImageSize size = probe_image_size(args.print);
    m.print_width = static_cast<std::int64_t>(size.width);
    m.print_height = static_cast<std::int64_t>(size.height);
    // Must come before the view counts are sought, which have to be matched against the print's
    // size without its borders.
    if (args.marks || args.slug) {
        place_in_borders(m, args);
    }
    m.fitting_views =
        print_view_counts(m.job, m.print_width, m.print_height, args.print, args.jobfile);

    const bool sequence_given = !args.sequence.empty();
    // A job file named without a folder has an empty parent path; the empty string is turned into
    // "." where the folder is probed and where it is shown.
    const std::string folder =
        sequence_given
            ? args.sequence
            : std::filesystem::path(args.jobfile).parent_path().lexically_normal().string();
    std::optional<SequenceProbe> seq = probe_sequence(folder.empty() ? "." : folder, m.job.imformat,
                                                      m.job.fw, m.job.fh, m.job.lpic, m.job.vppi);
    if (sequence_given && !seq) {
        throw Error("No sequence images in " + quoted_path_for_message(args.sequence) +
                    " (numbered ." + m.job.imformat + " files from 1).");
    }
    // A folder the user named must match the print, so a wrong count is an error. The job file's
    // own folder was only a guess: if it holds 24 images and the print fits 10 to 12 views, it is
    // dropped and its picture size is not used either.
    if (seq && !fits(m.fitting_views, seq->count)) {
        if (sequence_given) {
            throw Error(quoted_path_for_message(args.print) + " is not a print of the " +
                        std::to_string(seq->count) + " images in " +
                        quoted_path_for_message(args.sequence) + " with this job.");
        }
        seq.reset();  // another sequence that happens to lie beside the job file
    }

    m.picture = seq ? seq->picture : whole_frame(m.job);
    // A given count wins over the sequence's, but the sequence, if kept, still supplies the
    // picture's size.
    if (args.views) {
        if (!fits(m.fitting_views, *args.views)) {
            throw Error(quoted_path_for_message(args.print) + " is not a print of this job with " +
                        std::to_string(*args.views) + " views: its size fits " +
                        std::to_string(m.fitting_views.size()) + " other counts of views.");
        }
        m.views = *args.views;
        m.views_source =
            seq ? "as given" : "as given; no sequence: the picture taken to fill the frame";
    } else if (seq) {
        m.views = seq->count;
        m.views_source = "the images in " + path_for_message(folder.empty() ? "." : folder);
    } else {
        // The list is not empty here, since print_view_counts throws otherwise; taking the last
        // entry as the finest strips relies on ascending order.
        m.views = m.fitting_views.back();
        m.views_source =
            "not known without the sequence: one-pixel strips, the picture taken to fill the frame";
    }
    reduce(m, args.print, progress, cancel);
    return m;
}

void set_preview_views(PreviewModel& m, std::int64_t views) {
    if (!fits(m.fitting_views, views)) {
        throw Error("The print's size does not fit " + std::to_string(views) + " views.");
    }
    // by_column lies on its side, so its width is the number of rows in the reduced copy. Only the
    // geometry is recomputed and the print is not read again; the new count is stored afterwards,
    // so an exception here leaves the old one in place.
    m.reduced.geometry =
        reduced_geometry(print_geometry(m.job, views, m.picture), m.by_column.width());
    m.views = views;
}

Image preview_view(const PreviewModel& m, double t, double lens_lpic) {
    // The eye position becomes u, and u with the sheet's pitch picks the column seen through each
    // lens; the view is then put together from those columns alone.
    const std::vector<std::int64_t> columns =
        lens_columns(m.reduced.geometry, u_at_eye(t), lens_lpic);
    return simulated_view_from_columns(m.by_column, m.reduced.geometry, columns);
}

DisplaySize preview_display_size(const PreviewModel& m, std::size_t max_width,
                                 std::size_t max_height) {
    return display_size(m.reduced.geometry, max_width, max_height);
}

}  // namespace trelmo
