// The texts of trelmo-align's report.
#include "align_cli/align_report.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "base/message_text.h"

namespace trelmo {

namespace {

// Puts an AlignReport into words, using a ReportContext for what the report itself does not hold,
// such as the names and the lens width. report_lines gives the frames' lines, the key subject,
// notes on exposure and size, and the summary; report_warnings holds the same numbers against
// limits. Both walk r.frames by index, and c.names must have an entry for the frames they name.
// The nearest and farthest values of frame i belong to the step from frame i - 1, so those of
// frame 0 are not used. The strings are returned, not printed.
constexpr double kResidualLimit = 0.5;
// The warning's text in report_warnings spells this number out as 30, so the two must change
// together.
constexpr std::size_t kFewMatches = 30;

// x with `decimals` decimals and its sign when asked; a value that rounds to zero is
// written without a sign.
std::string fixed(double x, int decimals, bool sign = false) {
    // With two decimals the limit is 0.005: printf would turn -0.004 into "-0.00", and with a sign
    // asked 0.004 into "+0.00". Both come out as "0.00".
    if (std::abs(x) < 0.5 * std::pow(10.0, -decimals)) {
        x = 0.0;
        sign = false;
    }
    char buf[64];
    std::snprintf(buf, sizeof buf, sign ? "%+.*f" : "%.*f", decimals, x);
    return buf;
}

std::string label(const ReportContext& c, std::size_t i) {
    // Frames are indexed from 0 and shown from 1: i = 0 gives "frame 1".
    return "frame " + std::to_string(i + 1) + " (" + c.names[i] + ")";
}

// The step's parallax; when features that repeat along the row were left out of it (a
// tenth of the step's matches or more), it says so: the range may then miss what repeats.
std::string parallax_text(const align::FrameTransform& t, const ReportContext& c) {
    // With no match left to measure, nearest and farthest would say nothing about the step, so
    // they are not shown.
    if (t.step_matches == 0 && t.step_repeats > 0) {
        return "parallax unknown (every matched feature repeats along the row)";
    }
    std::string s =
        "parallax " + fixed(t.nearest, 1, true) + " to " + fixed(t.farthest, 1, true) + " px";
    // The test also guards the division, as lens is 0 without a job. At 8 pixels per lens, 12 px
    // reads as +1.50 lens widths.
    if (c.lens > 0.0) {
        s += " (" + fixed(t.nearest / c.lens, 2, true) + " to " +
             fixed(t.farthest / c.lens, 2, true) + " lens widths)";
    }
    // Multiplying avoids a division: 90 matches and 10 repeats give 100 >= 100 and the note, 91
    // and 9 give 90 >= 100 and none. The second test matters when both are 0, where 0 >= 0 would
    // hold.
    if (t.step_repeats * 10 >= t.step_matches + t.step_repeats && t.step_repeats > 0) {
        s +=
            " (" + std::to_string(t.step_repeats) + " features that repeat along the row left out)";
    }
    return s;
}

std::string frame_line(const align::AlignReport& r, const ReportContext& c, std::size_t i) {
    const align::FrameTransform& t = r.frames[i];
    std::string line = label(c, i);
    line += ": ";
    // The other frames are aligned to this one, so it has no corrections to list; its step from
    // the frame before is still added below.
    if (i == r.reference) {
        line += "reference";
    } else {
        line += "vertical offset " + fixed(t.vertical_offset, 2, true) + " px, rotation " +
                fixed(t.rotation, 3, true) + " deg, scale " + fixed(t.scale, 4) + ", key shift " +
                fixed(t.key_shift, 2, true) + " px";
        if (r.gains_applied) {
            line += ", gains";
            // t.gains must hold at least c.channels values; a grey frame shows one.
            for (std::size_t k = 0; k < c.channels; ++k) {
                line += ' ';
                line += fixed(t.gains[k], 3);
            }
        }
        line += ", residual " + fixed(t.residual, 2) + " px, " + std::to_string(t.matches) +
                " matches" + (t.through_neighbour ? " (through its neighbour)" : "");
    }
    if (i > 0) {
        // i is the frame before, counted from 1: the third frame has i = 2 and reads "from frame
        // 2".
        line += "; " + parallax_text(t, c) + " from frame " + std::to_string(i);
    }
    return line;
}

}  // namespace

std::vector<std::string> report_lines(const align::AlignReport& r, const ReportContext& c) {
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < r.frames.size(); ++i) {
        lines.push_back(frame_line(r, c, i));
    }
    // Starting at 0 keeps zero inside the summary's parallax range: steps of +2 to +5 px are
    // summed up as 0.0 to +5.0.
    double worst = 0.0, nearest = 0.0, farthest = 0.0;
    for (std::size_t i = 0; i < r.frames.size(); ++i) {
        worst = std::max(worst, r.frames[i].residual);
        if (i > 0) {
            nearest = std::min(nearest, r.frames[i].nearest);
            farthest = std::max(farthest, r.frames[i].farthest);
        }
    }
    std::string key = "key subject at " + fixed(r.key_x, 1) + "," + fixed(r.key_y, 1);
    if (r.key_from_features) {
        key += " (the median disparity of " + std::to_string(r.key_features) +
               " features in the central fifth)";
    }
    lines.push_back(key);
    // CMYK comes first, so such frames get this reason even when --no-exposure was given. With
    // neither, no line is added and the gains in the frames' lines tell the rest.
    if (c.cmyk) {
        lines.push_back("CMYK frames: no exposure matching");
    } else if (!c.exposure_asked) {
        lines.push_back("exposure left as it is (--no-exposure)");
    }
    if (c.crop) {
        lines.push_back("cropped to " + std::to_string(r.output.width) + " x " +
                        std::to_string(r.output.height) + " at " + std::to_string(r.output.x) +
                        "," + std::to_string(r.output.y) + ", what every frame covers");
    } else {
        lines.push_back("the reference's size kept (" + std::to_string(r.output.width) + " x " +
                        std::to_string(r.output.height) + "); the uncovered border, up to " +
                        std::to_string(r.border) + " px wide, repeats the nearest covered pixel");
    }
    std::string summary = std::to_string(r.frames.size()) + " frames aligned";
    if (!c.outdir.empty()) {
        summary += " in ";
        summary += path_for_message(c.outdir);
    }
    summary += ": largest residual " + fixed(worst, 2) + " px, parallax per step " +
               fixed(nearest, 1, true) + " to " + fixed(farthest, 1, true) + " px";
    if (c.lens > 0.0) {
        summary += " (" + fixed(nearest / c.lens, 2, true) + " to " +
                   fixed(farthest / c.lens, 2, true) + " lens widths)";
    }
    lines.push_back(summary);
    return lines;
}

std::vector<std::string> report_warnings(const align::AlignReport& r, const ReportContext& c) {
    std::vector<std::string> w;
    for (std::size_t i = 0; i < r.frames.size(); ++i) {
        const align::FrameTransform& t = r.frames[i];
        // The reference is the measure for the others, so its own residual, keystone and matches
        // are not judged.
        if (i == r.reference) {
            continue;
        }
        if (t.residual > kResidualLimit) {
            w.push_back(label(c, i) + " keeps a vertical error of " + fixed(t.residual, 2) +
                        " px after alignment (more than " + fixed(kResidualLimit, 1) + " px).");
        }
        // The keystone shares the residual's limit, so changing that constant moves both warnings.
        if (t.keystone > kResidualLimit) {
            w.push_back(label(c, i) + " shows a keystone of " + fixed(t.keystone, 2) +
                        " px at its corners that rotation and scale cannot remove (a toed-in "
                        "rig?).");
        }
        if (t.matches < kFewMatches) {
            w.push_back(label(c, i) + " has only " + std::to_string(t.matches) +
                        " matched features (fewer than 30): its alignment is uncertain.");
        }
    }
    if (c.lens > 0.0) {
        for (std::size_t i = 1; i < r.frames.size(); ++i) {
            // Either end may be the larger move: -12 to +5 px at 10 pixels per lens is a step of
            // 12, or 1.20 lens widths. A step of exactly one lens gives no warning.
            const double step =
                std::max(std::abs(r.frames[i].nearest), std::abs(r.frames[i].farthest));
            if (step > c.lens) {
                w.push_back("the step from frame " + std::to_string(i) + " to frame " +
                            std::to_string(i + 1) + " moves points by " + fixed(step / c.lens, 2) +
                            " lens widths, more than one: at print they jump.");
            }
        }
    }
    if (r.reversed) {
        w.push_back(std::string("the frames are in the reverse order of their disparities "
                                "(they run right to left): ") +
                    (c.order_given ? "check --order." : "use --order rl."));
    }
    // The aligner's own warnings follow those worked out here.
    w.insert(w.end(), r.warnings.begin(), r.warnings.end());
    return w;
}

}  // namespace trelmo
