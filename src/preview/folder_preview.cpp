// The reduced job run of a sequence folder and the preview model of its print.
#include "preview/folder_preview.h"

#include <algorithm>

#include "base/error.h"
#include "base/units.h"
#include "imaging/codecs/codec.h"
#include "seq2print/preview/lens_view.h"
#include "seq2print/preview/print_geometry.h"
#include "seq2print/sequence/readim.h"

namespace trelmo {

// Runs the engine on a sequence folder at a lowered vertical density and turns the resulting image
// into a PreviewModel. Only vppi changes: a frame of 3600 rows at 1200 per inch is run at 1200 *
// 900 / 3600 = 300. The lowered job also goes into the model, because the geometry is worked out
// from it and has to match the image that was computed.
EngineJob reduced_preview_job(const EngineJob& job) {
    EngineJob reduced = job;
    const std::int64_t rows = mm2pix(job.fh, job.vppi);
    if (rows > static_cast<std::int64_t>(kPreviewRows)) {
        reduced.vppi = job.vppi * static_cast<double>(kPreviewRows) / static_cast<double>(rows);
    }
    return reduced;
}

PreviewModel preview_folder(const EngineJob& job, const std::string& folder, Prompt& prompt,
                            const JobRunHooks& hooks, const CancelToken& cancel) {
    const EngineJob reduced = reduced_preview_job(job);
    JobRunHooks checked = hooks;
    checked.cancel = &cancel;  // the run stops between its stages and bands
    // The wrappers check for cancelling before they call the caller's own hook, which may be
    // empty. They capture by reference, so they must not outlive this call.
    checked.on_stage = [&](const std::string& stage) {
        cancel.check();
        if (hooks.on_stage) {
            hooks.on_stage(stage);
        }
    };
    checked.after_read = [&] {
        cancel.check();
        if (hooks.after_read) {
            hooks.after_read();
        }
    };
    JobResult result = run_job(reduced, folder, prompt, checked);
    // Catches a cancel that came after the run's last own check.
    cancel.check();

    PreviewModel m;
    m.job = reduced;
    // The direction comes from the run's result, not from the job as given.
    m.job.direction = result.direction;
    const std::optional<int> nod = numbering_width(folder, reduced.imformat);
    if (!nod) {
        throw Error("The sequence of the folder was not found after it was read.");
    }
    m.views = count_sequence(folder, reduced.imformat, *nod);
    const std::string first = sequence_file_path(folder, 1, *nod, reduced.imformat);
    m.picture = fit_picture(reduced.fw, reduced.fh, reduced.lpic, reduced.vppi,
                            probe_image_size(first), first);
    m.print_width = static_cast<std::int64_t>(result.image.width());
    m.print_height = static_cast<std::int64_t>(result.image.height());
    // The count is known from the folder, so it is the only choice offered.
    m.fitting_views = {m.views};
    m.views_source = "the images in " + folder + ", computed in memory with " +
                     std::to_string(m.print_height) + " rows";
    const PrintGeometry g = print_geometry(m.job, m.views, m.picture);
    ReducedPrint reduced_print = reduce_print(result.image, g, kPreviewRows);
    // The full image is dropped before columns_of builds its own, so the two need not be held
    // together.
    result.image = Image();
    // Taken before the next line moves reduced_print away.
    m.reduced.geometry = reduced_print.geometry;
    m.by_column = columns_of(std::move(reduced_print));
    return m;
}

}  // namespace trelmo
