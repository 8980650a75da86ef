// The print preview of trelmo-batch. The written print is read back strip by strip into a copy
// whose picture rows are averaged down to the display height (every column kept); the views at
// the strip centres and the sweep (eye_positions.h) are taken from it. Each view is compared
// with every fitted sequence image at the display size (view_comparison.h), so a view that
// shows another image than its own (a wrong order, a broken print) is named at once.
#include "batch/preview_run.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <system_error>
#include <vector>

#include "base/atomic_file.h"
#include "base/error.h"
#include "base/message_text.h"
#include "base/parallel.h"
#include "imaging/codecs/animation.h"
#include "imaging/codecs/codec.h"
#include "imaging/image_ops.h"
#include "seq2print/preview/eye_positions.h"
#include "seq2print/preview/lens_view.h"
#include "seq2print/preview/print_file_reduction.h"
#include "seq2print/preview/print_geometry.h"
#include "seq2print/preview/view_comparison.h"
#include "seq2print/sequence/readim.h"
#include "seq2print/sequence/sequence_probe.h"

namespace trelmo {

namespace {

constexpr std::size_t kMaxDisplay = 1000;  // widest (and tallest) preview image
constexpr int kSweepMs = 2000;             // one sweep across the cell

// The job has just read the sequence, so the reader has no question to ask; should the
// folder have emptied since, that is an error of its own.
class RefusingPrompt : public Prompt {
  public:
    bool ask_yes_no(const std::string&, const std::string& message) override {
        throw Error(message);
    }
    void show_error(const std::string&, const std::string& message) override {
        throw Error(message);
    }
};

std::string view_name(std::size_t k, std::size_t count) {
    const std::size_t digits = std::max<std::size_t>(2, std::to_string(count).size());
    std::string number = std::to_string(k + 1);
    number.insert(0, digits - std::min(digits, number.size()), '0');
    return "view-" + number + ".png";
}

std::string two_decimals(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.2f", v);
    return buf;
}

std::string join(const std::string& dir, const std::string& name) {
    return (std::filesystem::path(dir) / name).string();
}

}  // namespace

void prepare_preview_folder(const std::string& dir) {
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec) {
        throw Error("Cannot create the preview folder " + quoted_path_for_message(dir) + ": " +
                    ec.message() + ".");
    }
    if (!std::filesystem::is_directory(dir, ec)) {
        throw Error("Cannot write the preview into " + quoted_path_for_message(dir) + ": " +
                    system_reason(ENOTDIR) + ".");
    }
}

void write_preview(const PreviewRequest& request, const EngineJob& job, const std::string& seqdir,
                   const std::string& direction, const std::string& print, std::ostream& out,
                   const PrintInFile& at) {
    const std::optional<SequenceProbe> probe =
        probe_sequence(seqdir, job.imformat, job.fw, job.fh, job.lpic, job.vppi);
    if (!probe) {
        throw Error(std::string(kNoSequenceImagesMessage) + " (" + quoted_path_for_message(seqdir) +
                    ")");
    }
    const std::int64_t n = probe->count;
    const PrintGeometry g = print_geometry(job, n, probe->picture);
    const DisplaySize shown = display_size(g, kMaxDisplay, kMaxDisplay);
    const auto count = static_cast<std::size_t>(n);

    // The print read back into its reduced copy, rows averaged down to the display height.
    const ReducedPrint reduced =
        reduce_print_file(print, g, shown.height, no_progress(), never_cancelled(), at);
    const auto view_at = [&](double u) {
        const auto columns = lens_columns(reduced.geometry, u, request.lens_lpic);
        return resize_bicubic(simulated_view(reduced.image, reduced.geometry, columns), shown.width,
                              shown.height);
    };

    // The views at the strip centres, in the order the eye meets them.
    std::vector<Image> views(count);
    parallel_tasks(count, [&](std::size_t k) {
        views[k] = view_at(strip_centre_u(static_cast<std::int64_t>(k), n));
        write_image(join(request.dir, view_name(k, count)), views[k], WriteOptions{});
    });

    // The fitted images each view should show, read as the job read them (upright, in the
    // print's colour space): the eye's k-th strip is sequence element n - 1 - k.
    const std::vector<std::int64_t> order = sequence_order(n, direction);
    std::vector<std::string> names(count);
    std::vector<Image> expected(count);
    {
        RefusingPrompt prompt;
        SequenceImages fitted =
            readim(job.fw, job.fh, job.lpic, job.vppi, job.imformat, direction, seqdir, prompt);
        if (fitted.images.size() != count) {
            throw Error("The sequence in " + quoted_path_for_message(seqdir) +
                        " changed while the job ran.");
        }
        parallel_tasks(count, [&](std::size_t k) {
            const std::string path =
                sequence_file_path(seqdir, order[count - 1 - k], probe->nod, job.imformat);
            names[k] = std::filesystem::path(path).filename().string();
            Image& own = fitted.images[count - 1 - k];
            expected[k] = resize_bicubic(own, shown.width, shown.height);
            own = Image();
        });
    }
    const std::vector<ViewMatch> matches = compare_views(views, expected);
    for (std::size_t k = 0; k < count; ++k) {
        // The nearest of the other images: when it is nearer than the view's own image the
        // view shows the wrong one; otherwise it says by how much the own image is nearer.
        const ViewMatch& m = matches[k];
        out << view_name(k, count) << ": mean difference " << two_decimals(m.own) << " from "
            << names[k];
        if (m.nearest) {
            out << (m.other_is_nearer() ? "; NEARER " : "; next nearest ") << names[*m.nearest]
                << " " << two_decimals(m.nearest_difference);
        }
        out << '\n';
    }
    views.clear();
    expected.clear();

    // The sweep: the eye from left to right and back.
    const std::vector<double> eyes = sweep_eye_positions(n);
    std::vector<Image> frames(eyes.size());
    parallel_tasks(eyes.size(), [&](std::size_t i) { frames[i] = view_at(u_at_eye(eyes[i])); });
    const std::string sweep = join(request.dir, "sweep.webp");
    write_animation(
        sweep, frames,
        static_cast<int>(std::lround(double{kSweepMs} / static_cast<double>(sweep_steps(n)))));
    out << "preview: " << count << " views and " << sweep << std::endl;
}

}  // namespace trelmo
