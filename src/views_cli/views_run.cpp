// trelmo-views from options to the finished folder.
#include "views_cli/views_run.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "base/atomic_file.h"
#include "base/command_line.h"
#include "base/error.h"
#include "base/message_text.h"
#include "imaging/codecs/codec.h"
#include "job/engine_job.h"
#include "seq2print/canvas/lens_pixels.h"
#include "seq2print/run/job_run.h"
#include "seq2print/sequence/readim.h"
#include "views/depth_map.h"
#include "views/depth_views.h"
#include "views/layer_file.h"
#include "views/layer_views.h"
#include "views/view_folder.h"
#include "views/view_shift.h"
#include "views_cli/pair_run.h"
#include "views_cli/views_budget.h"
#include "views_cli/views_output.h"

namespace trelmo {

namespace {

// What the views are made from: the picture's or the layers' size and names.
struct Source {
    std::size_t width = 0;
    std::size_t height = 0;
    std::string name;  // the picture, or the first layer: its extension is the default format
    // Empty when the views come from a picture and its depth map.
    std::vector<LayerEntry> layers;
};

// Collects the size and name that the format, focus and budget are chosen from. The images are
// only probed here, so a file that cannot be read stops the run before any view is made.
Source read_source(const ViewsOptions& o) {
    Source s;
    if (!o.depth_map.empty()) {
        const ImageSize p = probe_image_size(o.picture);
        probe_image_size(o.depth_map);  // a depth map that is no image is refused here
        s.width = p.width;
        s.height = p.height;
        s.name = o.picture;
        return s;
    }
    s.layers = read_layer_file(o.layers);
    const LayerSize size = layer_size(s.layers);
    for (const LayerEntry& l : s.layers) {
        // A layer with a fixed depth has no map to probe; the others name one, and it is tested
        // like the depth map of a single picture.
        if (!l.depth) {
            probe_image_size(l.depth_map);
        }
    }
    s.width = size.width;
    s.height = size.height;
    // front() needs at least one layer in the list.
    s.name = s.layers.front().file;
    return s;
}

// The header of an image file, its pixels left undecoded.
DecodedHeader header_of(const std::string& path) {
    struct HeaderSink final : RowSink {
        DecodedHeader header;
        bool begin(const DecodedHeader& h) override {
            header = h;
            // Returning false from begin tells the reader to stop after the header, so put_rows
            // has nothing to do.
            return false;
        }
        void put_rows(std::size_t, std::size_t, const std::uint8_t*) override {}
    } sink;
    read_image_rows(path, sink);
    return sink.header;
}

std::string chosen_format(const ViewsOptions& o, const std::optional<EngineJob>& job,
                          const Source& source) {
    if (job) {
        return job->imformat;
    }
    if (!o.format.empty()) {
        return o.format;
    }
    // Reached without a job and without --format: the extension of the picture or of the first
    // layer decides, so "photo.JPEG" gives jpg.
    const std::string code = format_code(source.name);
    if (code.empty()) {
        throw Error("The views' format cannot be told from " +
                    quoted_path_for_message(source.name) + "; give --format png, tif or jpg.");
    }
    return code;
}

// The views' format; a CMYK picture's views are CMYK, which only TIFF holds: refused before
// any work otherwise.
std::string views_format(const ViewsOptions& o, const std::optional<EngineJob>& job,
                         const Source& source) {
    const std::string code = chosen_format(o, job, source);
    // The header is read only when it can matter: TIFF holds CMYK anyway, and with layers there is
    // no single picture to look at. A header marked as Lab is let through even if its pixel format
    // counts as CMYK.
    if (code != "tif" && !o.depth_map.empty()) {
        const DecodedHeader header = header_of(o.picture);
        if (header.format.is_cmyk() && !header.lab) {
            throw Error("The picture " + quoted_path_for_message(o.picture) +
                        " is CMYK, and CMYK views can only be written as TIFF: " +
                        (job ? "choose the images format tif in the job." : "give --format tif."));
        }
    }
    return code;
}

// A depth given outright comes first, then the depth around a pixel, then the middle of the range.
// It runs after read_source, whose size the pixel is checked against.
double chosen_focus(const ViewsOptions& o, const Source& source) {
    if (o.focus) {
        return *o.focus;
    }
    if (!o.focus_x) {
        return 0.5;
    }
    // Pixels count from 0, so a picture 800 px wide has columns 0 to 799 and 800 is already
    // outside.
    if (*o.focus_x >= source.width || *o.focus_y >= source.height) {
        throw Error("--focus-at " + std::to_string(*o.focus_x) + "," + std::to_string(*o.focus_y) +
                    " lies outside the picture's " + std::to_string(source.width) + " x " +
                    std::to_string(source.height) + " pixels.");
    }
    if (!o.depth_map.empty()) {
        // The median of the surrounding depths keeps a single stray pixel of the map from deciding
        // the focus. invert_depth is passed on so that the focus is on the same scale as the
        // depths the views are made with.
        return median(depths_on(o.depth_map, source.width, source.height,
                                neighbourhood(source.width, source.height, *o.focus_x, *o.focus_y),
                                o.invert_depth));
    }
    return layer_depth_around(source.layers, *o.focus_x, *o.focus_y, o.invert_depth);
}

std::string output_line(const ViewsBudget& b, const std::string& outdir, bool with_job) {
    std::string line = std::to_string(b.shift.views) + " views in " + path_for_message(outdir) +
                       ": parallax " + short_number(b.shift.parallax, 2) + " px";
    if (with_job) {
        // Divided only with a job, because b.lens stays 0 without one. A widest step of 10 px over
        // lenses of 5 px reads "2 lens widths per step".
        const double step = b.shift.widest_step() / b.lens;
        line += " (" + short_number(step, 2) + (step == 1.0 ? " lens width" : " lens widths") +
                " per step)";
    } else if (b.default_parallax) {
        line += " (3 % of the picture's width)";
    }
    return line + ", focus " + short_number(b.shift.focus, 4);
}

// `message` with the files of the temporary folder named where the user will find them.
std::string with_shown_names(std::string message, const ViewFolder& folder,
                             const std::vector<std::string>& names) {
    for (const std::string& n : names) {
        // Both paths go through path_for_message because error texts write them in that form, and
        // a raw path might not be found in the message.
        const std::string from = path_for_message(folder.path(n));
        const std::string to = path_for_message(folder.shown(n));
        // The search resumes behind the inserted text, so a shown path that contained the
        // temporary one could not be replaced over and over.
        for (std::size_t at = message.find(from); at != std::string::npos;
             at = message.find(from, at + to.size())) {
            message.replace(at, from.size(), to);
        }
    }
    return message;
}

void make_views(const ViewsOptions& o, const Source& source, const ViewsBudget& b,
                const std::vector<std::string>& files, const std::string& scratch,
                std::ostream& err, const CancelToken& cancel, Progress& progress) {
    ViewMessages messages;
    // --quiet silences the notes only; warnings below are written in any case. Both lambdas hold
    // references to o and err, so messages must not outlive this call.
    messages.note = [&](const std::string& note) {
        if (!o.quiet) {
            err << note << std::endl;
        }
    };
    messages.warning = [&](const std::string& w) { err << "warning: " << w << std::endl; };
    messages.tell_note(
        "Points from beyond the picture's left and right edges repeat its edge "
        "column; the widest shift is " +
        short_number(b.shift.widest(), 2) + " px to each side" +
        (b.crop > 0 ? ", and --crop takes " + std::to_string(b.crop) + " columns off each side."
                    : "."));
    // The two jobs take the same shift, crop, outputs and scratch folder and differ only in their
    // source. They hold plain pointers to cancel and progress, which belong to the caller and have
    // to last until the views are made.
    if (!o.depth_map.empty()) {
        DepthViewsJob job;
        job.picture = o.picture;
        job.depth_map = o.depth_map;
        job.invert_depth = o.invert_depth;
        job.shift = b.shift;
        job.crop = b.crop;
        job.outputs = files;
        job.cancel = &cancel;
        job.progress = &progress;
        job.scratch_folder = scratch;
        make_depth_views(job, messages);
    } else {
        LayerViewsJob job;
        job.layers = source.layers;
        job.invert_depth = o.invert_depth;
        job.shift = b.shift;
        job.crop = b.crop;
        job.outputs = files;
        job.cancel = &cancel;
        job.progress = &progress;
        job.scratch_folder = scratch;
        make_layer_views(job, messages);
    }
}

}  // namespace

int run_views(const ViewsOptions& o, std::ostream& out, std::ostream& err,
              const CancelToken& cancel, Progress& progress) {
    // Pairs leave before anything is read here, since read_source knows only depth maps and
    // layers.
    if (o.from_pair()) {
        return run_pair_views(o, out, err, cancel, progress);
    }
    try {
        const Source source = read_source(o);
        std::optional<EngineJob> job;
        if (!o.job.empty()) {
            job = read_engine_job(o.job);
        }
        const std::string code = views_format(o, job, source);
        const double focus = chosen_focus(o, source);
        const ViewsBudget budget =
            choose_budget(o, job, BudgetPicture{source.width, source.height, source.name}, focus,
                          [&err](const std::string& w) { err << warning_line(w) << std::endl; });
        // The last of the checks that can refuse the run, placed before the ViewFolder is set up,
        // so that an earlier refusal has nothing to undo.
        check_output_folder(o.outdir);

        std::vector<std::string> names;
        for (std::size_t i = 1; i <= budget.shift.views; ++i) {
            // Names count from 1 without padding: 12 PNG views are 1.png to 12.png.
            names.push_back(lex(static_cast<std::int64_t>(i), 0) + "." + code);
        }
        std::error_code ec;
        // An LR.txt that is already there is neither listed nor written again, so its text stays
        // as the user has it.
        const bool has_indicator =
            std::filesystem::is_regular_file(o.outdir + "/" + kIndicator, ec);
        std::vector<std::string> all = names;
        if (!has_indicator) {
            all.push_back(kIndicator);
        }
        ViewFolder folder(o.outdir, all);
        std::vector<std::string> files;
        for (const std::string& n : names) {
            files.push_back(folder.path(n));
        }
        try {
            // Inputs stored turned are laid out beside the views, on their disk.
            make_views(o, source, budget, files, folder.temporary(), err, cancel, progress);
            if (!has_indicator) {
                write_file_atomically(folder.path(kIndicator),
                                      "The views of this folder are a left-to-right sequence.\n");
            }
        } catch (const EndRequest&) {
            throw;
        } catch (const Error& e) {
            throw Error(with_shown_names(e.what(), folder, all));
        }
        // Reached only when the views and any indicator have been written; an exception on the way
        // skips it. The line on standard output follows, so it reports a finished folder only.
        folder.commit();
        out << output_line(budget, o.outdir, job.has_value()) << std::endl;
        return 0;
    } catch (const std::system_error& e) {
        // A thread or another resource the system would not give (a limit of threads or of
        // address space): said as such, not as a bare reason.
        err << "trelmo-views: the system would not give what these views need (" << e.what() << ")"
            << std::endl;
        return 1;
    } catch (...) {
        // Called inside the handler, while the exception is still current; its result becomes the
        // exit status.
        return failure_status("trelmo-views", "these views", err);
    }
}

}  // namespace trelmo
