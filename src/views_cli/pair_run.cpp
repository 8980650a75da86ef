// trelmo-views for a stereo pair, from options to the finished folder.
#include "views_cli/pair_run.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <new>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "align_cli/align_report.h"
#include "base/atomic_file.h"
#include "base/error.h"
#include "base/message_text.h"
#include "disparity/stereo_disparity.h"
#include "imaging/codecs/codec.h"
#include "job/engine_job.h"
#include "seq2print/canvas/lens_pixels.h"
#include "seq2print/sequence/readim.h"
#include "views/pair_views.h"
#include "views/view_folder.h"
#include "views_cli/pair_align.h"
#include "views_cli/views_budget.h"
#include "views_cli/views_output.h"

namespace trelmo {

namespace {

// Below this share of the left picture's pixels found again in the right one, the two are
// hardly a pair (or the search too narrow).
constexpr double kFewConsistent = 0.5;
// A pair is told to be the wrong way round when at least kFewestRuns runs of what the first
// picture alone sees tell its order and fewer than kOutOfOrder of them look like the farther
// surface beside them.
constexpr std::size_t kFewestRuns = 10;
constexpr double kOutOfOrder = 0.35;
// A pair whose disparities span less than this many pixels shows no depth.
constexpr double kFlatPair = 0.5;

void warn(std::ostream& err, const std::string& text) {
    err << "warning: " << text << std::endl;
}

// The views' count, spread and the pixels of a lens, and the step between successive views.
struct PairBudget {
    std::size_t views = kDefaultViews;
    double extend = 1.0;
    double lens = 0.0;   // pixels of the aligned pair per lens, with a job
    double reach = 0.0;  // the largest disparity from the key subject, either way
    std::size_t crop = 0;

    double step() const { return extend * reach / static_cast<double>(views - 1); }
};

PairBudget choose_budget(const ViewsOptions& o, const std::optional<EngineJob>& job,
                         const AlignedPair& p, const StereoDisparity& d, std::ostream& err) {
    PairBudget b;
    b.views = o.views ? *o.views : job ? job_view_count(*job) : kDefaultViews;
    b.extend = o.extend ? *o.extend : 1.0;
    b.reach = std::max(std::abs(static_cast<double>(d.nearest)),
                       std::abs(static_cast<double>(d.farthest)));
    if (job) {
        const std::int64_t ppl = whole_pixels_per_lens(job->hppi, job->lpic);
        if (static_cast<std::int64_t>(b.views) > ppl) {
            warn(err, std::to_string(b.views) + " views are more than the print's " +
                          std::to_string(ppl) +
                          " whole pixels per lens; at print they blend into each other.");
        }
        b.lens = lens_width_pixels(*job, p.left.width(), p.left.height(), p.names[0]);
        const double limit = (o.lens_step ? *o.lens_step : 1.0) * b.lens;
        if (b.step() > limit && b.reach > 0.0) {
            const auto fewest = static_cast<std::size_t>(std::ceil(b.extend * b.reach / limit)) + 1;
            std::string fix = std::to_string(fewest) + " views";
            const double widest = limit * static_cast<double>(b.views - 1) / b.reach;
            if (widest >= 1.0) {
                fix += " or --extend " + short_number(std::floor(widest * 100.0) / 100.0, 2);
            }
            warn(err, "the pair's parallax moves points by up to " +
                          short_number(b.step() / b.lens, 2) +
                          " lens widths between successive views, more than " +
                          short_number(limit / b.lens, 2) + "; " + fix + " would keep it within.");
        }
    }
    if (o.crop) {
        b.crop = static_cast<std::size_t>(
            std::ceil(pair_widest_shift(b.views, b.extend, d.farthest, d.nearest) - 1e-9));
        if (2 * b.crop >= p.left.width()) {
            throw Error("--crop would take " + std::to_string(b.crop) +
                        " columns off each side of a pair " + std::to_string(p.left.width()) +
                        " px wide.");
        }
    }
    return b;
}

StereoDisparity disparity_of(const ViewsOptions& o, const AlignedPair& p, std::ostream& err,
                             const CancelToken& cancel) {
    DisparitySettings s;
    if (o.max_disparity) {
        s.max_disparity = *o.max_disparity;
    }
    StereoDisparity d = estimate_disparity(p.left, p.right, s, cancel);
    if (!o.quiet) {
        err << "The disparity search reaches " << d.max_disparity << " px either side of the key "
            << "subject" << (o.max_disparity ? "" : " (5 % of the width; --max-disparity sets it)")
            << "; disparities " << short_number(d.farthest, 1) << " to "
            << short_number(d.nearest, 1) << " px, " << short_number(100.0 * d.reliable_share, 0)
            << " % of the left picture found again in the right one." << std::endl;
    }
    if (d.reliable_share < kFewConsistent) {
        warn(err, "only " + short_number(100.0 * d.reliable_share, 0) + " % of " +
                      quoted_path_for_message(p.names[0]) + " is found again in " +
                      quoted_path_for_message(p.names[1]) +
                      ": the two may not be a stereo pair, or their disparities pass the search "
                      "(--max-disparity).");
    }
    if (d.occlusion_runs >= kFewestRuns && d.occlusions_in_order < kOutOfOrder) {
        warn(err, quoted_path_for_message(p.names[0]) + " and " +
                      quoted_path_for_message(p.names[1]) +
                      " seem to be the wrong way round: what only the first one sees looks like "
                      "the nearer surface beside it, so the depth would come out inverted; give "
                      "the left camera's picture first.");
    }
    if (d.nearest - d.farthest < kFlatPair) {
        warn(err,
             "the pair shows no depth (its disparities span less than half a pixel); the "
             "views will be alike.");
    }
    return d;
}

// The left picture's disparity as a 16-bit depth map, white near, over the pair's range.
Image depth_map_of(const StereoDisparity& d) {
    Image map(d.left.width, d.left.height, PixelFormat{ColorType::L, 16});
    const double span = std::max(1e-6, static_cast<double>(d.nearest - d.farthest));
    for (std::size_t y = 0; y < map.height(); ++y) {
        auto* row = reinterpret_cast<std::uint16_t*>(map.row(y));
        for (std::size_t x = 0; x < map.width(); ++x) {
            const double t = (d.left.at(x, y) - d.farthest) / span;
            row[x] = static_cast<std::uint16_t>(std::lround(std::clamp(t, 0.0, 1.0) * 65535.0));
        }
    }
    return map;
}

void write_depth_map(const std::string& path, const Image& map) {
    // Written beside it under a hidden name of the same extension, then moved into place.
    const std::filesystem::path target(path);
    std::string hidden = ".";
    hidden.append(target.stem().string()).append(".part").append(target.extension().string());
    const std::string part = (target.parent_path() / hidden).string();
    write_image(part, map, WriteOptions{});
    std::error_code ec;
    std::filesystem::rename(part, path, ec);
    if (ec) {
        std::filesystem::remove(part, ec);
        throw Error("Cannot write the depth map " + quoted_path_for_message(path) + ".");
    }
}

std::string output_format(const ViewsOptions& o, const std::optional<EngineJob>& job) {
    if (job) {
        return job->imformat;
    }
    if (!o.format.empty()) {
        return o.format;
    }
    const std::string code = o.pair ? format_code(o.left) : "";
    return code.empty() ? "png" : code;
}

}  // namespace

namespace {

void tell_report(const ViewsOptions& o, const std::optional<EngineJob>& job, const AlignedPair& p,
                 std::ostream& err) {
    ReportContext c;
    c.names = p.names;
    if (job) {
        c.lens = lens_width_pixels(*job, p.left.width(), p.left.height(), p.names[0]);
    }
    c.cmyk = p.format.is_cmyk();
    c.channels = static_cast<std::size_t>(p.format.colour_channels());
    c.outdir = o.outdir;
    for (const std::string& w : report_warnings(p.report, c)) {
        // The order of a pair is told by what each camera alone sees (disparity_of), not by
        // the sign of the disparities about a key subject; and trelmo-views has no --order.
        if (w.rfind("the frames are in the reverse order", 0) != 0) {
            warn(err, w);
        }
    }
    if (!o.quiet) {
        for (const std::string& line : report_lines(p.report, c)) {
            err << line << std::endl;
        }
    }
}

void make_views(const ViewsOptions& o, const AlignedPair& p, const StereoDisparity& d,
                const PairBudget& b, const std::string& code, const CancelToken& cancel,
                Progress& progress) {
    std::vector<std::string> names;
    for (std::size_t i = 1; i <= b.views; ++i) {
        names.push_back(lex(static_cast<std::int64_t>(i), 0) + "." + code);
    }
    std::error_code ec;
    const bool has_indicator = std::filesystem::is_regular_file(o.outdir + "/" + kIndicator, ec);
    std::vector<std::string> all = names;
    if (!has_indicator) {
        all.push_back(kIndicator);
    }
    ViewFolder folder(o.outdir, all);
    PairViewsJob job;
    job.left = &p.left;
    job.right = &p.right;
    job.left_disparity = d.left.values.data();
    job.right_disparity = d.right.values.data();
    job.extend = b.extend;
    job.crop = b.crop;
    job.icc_profile = p.profile;
    job.cancel = &cancel;
    job.progress = &progress;
    for (const std::string& n : names) {
        job.outputs.push_back(folder.path(n));
    }
    make_pair_views(job);
    if (!has_indicator) {
        write_file_atomically(folder.path(kIndicator),
                              "The views of this folder are a left-to-right sequence.\n");
    }
    folder.commit();
}

std::string output_line(const ViewsOptions& o, const PairBudget& b, const AlignedPair& p,
                        const StereoDisparity& d) {
    std::string line = std::to_string(b.views) + " views in " + path_for_message(o.outdir) +
                       ": parallax " + short_number(b.extend * (d.nearest - d.farthest), 2) +
                       " px from the pair";
    if (b.lens > 0.0) {
        const double step = b.step() / b.lens;
        line += " (" + short_number(step, 2) + (step == 1.0 ? " lens width" : " lens widths") +
                " per step)";
    }
    line += ", " + (b.extend == 1.0 ? std::string("between the cameras")
                                    : "spread " + short_number(b.extend, 2) + " times wider");
    line += ", key subject at " + short_number(p.report.key_x, 1) + "," +
            short_number(p.report.key_y, 1) +
            (p.report.key_from_features ? " (the median disparity of the central fifth)" : "");
    return line;
}

// The depth map's line: the options that make views of the same range and key subject from it.
std::string depth_line(const ViewsOptions& o, const PairBudget& b, const StereoDisparity& d) {
    const double span = d.nearest - d.farthest;
    const double focus = span > 0.0 ? std::clamp(-d.farthest / span, 0.0, 1.0) : 0.5;
    return "depth map " + path_for_message(o.write_depth) + ": trelmo-views --depth " +
           o.write_depth + " PICTURE OUTDIR --parallax " + short_number(b.extend * span, 2) +
           " --focus " + short_number(focus, 4) +
           " gives the pair's parallax and key subject (PICTURE the aligned left picture: view 1 "
           "of these views with --between and without --crop)";
}

}  // namespace

int run_pair_views(const ViewsOptions& o, std::ostream& out, std::ostream& err,
                   const CancelToken& cancel, Progress& progress, const PairMapHook& on_map) {
    try {
        std::optional<EngineJob> job;
        if (!o.job.empty()) {
            job = read_engine_job(o.job);
        }
        const std::string code = output_format(o, job);
        check_output_folder(o.outdir);
        std::error_code ec;
        if (!o.write_depth.empty() && std::filesystem::exists(o.write_depth, ec)) {
            throw Error(quoted_path_for_message(o.write_depth) +
                        " exists; --write-depth does not overwrite a file.");
        }
        const AlignedPair p = align_pair(o, cancel);
        tell_report(o, job, p, err);
        const StereoDisparity d = disparity_of(o, p, err, cancel);
        Image map;
        if (on_map || !o.write_depth.empty()) {
            map = depth_map_of(d);
        }
        if (on_map) {
            on_map(map);
        }
        const PairBudget b = choose_budget(o, job, p, d, err);
        if (!o.quiet) {
            // As the depth map's views say it.
            err << "Points from beyond the picture's left and right edges repeat its edge "
                   "column; the widest shift is "
                << short_number(pair_widest_shift(b.views, b.extend, d.farthest, d.nearest), 2)
                << " px to each side"
                << (b.crop > 0
                        ? ", and --crop takes " + std::to_string(b.crop) + " columns off each side."
                        : ".")
                << std::endl;
        }
        make_views(o, p, d, b, code, cancel, progress);
        out << output_line(o, b, p, d) << std::endl;
        if (!o.write_depth.empty()) {
            write_depth_map(o.write_depth, map);
            out << depth_line(o, b, d) << std::endl;
        }
        return 0;
    } catch (const Error& e) {
        err << "trelmo-views: " << e.what() << std::endl;
        return 1;
    } catch (const std::bad_alloc&) {
        err << "trelmo-views: not enough memory for these views" << std::endl;
        return 1;
    } catch (const std::exception& e) {
        err << "trelmo-views: " << e.what() << std::endl;
        return 1;
    }
}

}  // namespace trelmo
