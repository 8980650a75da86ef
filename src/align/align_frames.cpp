// The alignment of a sequence: features of every frame, each frame's vertical similarity
// against the reference (through its neighbour towards the reference where it shares too
// little with it), the key subject, the common crop, the gains, and the parallax of every
// step between neighbouring frames.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

#include "align/align.h"
#include "align/common_crop.h"
#include "align/exposure_gain.h"
#include "align/feature_match.h"
#include "align/key_subject.h"
#include "align/keys_warp.h"
#include "align/similarity.h"
#include "align/vertical_fit.h"
#include "base/error.h"
#include "base/message_text.h"
#include "base/number_text.h"
#include "base/parallel.h"

namespace trelmo::align {

namespace {

constexpr std::size_t kEnoughMatches = 30;  // below it, a neighbour may do better
constexpr std::size_t kFewestMatches = 8;   // below it, a frame cannot be aligned
constexpr double kKeyEdge = kKeyRadius + 2;
// A key whose neighbourhood matches within this much as well elsewhere has no sure place (a
// textured neighbourhood's best lies 0.07 or more above any place 2 px or more away; a smooth
// post's, 0.015 or less).
constexpr double kKeyMargin = 0.02;

// A point's coordinate as the user would write it: at most two decimals.
std::string coordinate(double v) {
    return decimals_text(v, 2);
}

// What the estimate found for one frame against the reference.
struct Estimate {
    VerticalFit fit;
    std::vector<Match> matches;  // x0, y0 in the reference's grid (aligned, without a shift)
    bool through_neighbour = false;
};

std::string frame_label(const AlignFrame& f, std::size_t i) {
    return "frame " + std::to_string(i + 1) + " (" + quoted_path_for_message(f.name) + ")";
}

void check_frames(const std::vector<AlignFrame>& frames, std::size_t reference,
                  const AlignSettings& s) {
    if (frames.size() < 2) {
        throw Error(frames.empty() ? std::string("There are no frames to align.")
                                   : "There is only one frame to align (" +
                                         quoted_path_for_message(frames[0].name) +
                                         "): a sequence needs at least two.");
    }
    const AlignFrame& first = frames[0];
    for (const AlignFrame& f : frames) {
        if (f.width != first.width || f.height != first.height) {
            throw Error(quoted_path_for_message(f.name) + " is " + std::to_string(f.width) + " x " +
                        std::to_string(f.height) + " pixels, " +
                        quoted_path_for_message(first.name) + " " + std::to_string(first.width) +
                        " x " + std::to_string(first.height) +
                        ": the frames of a sequence must be one size.");
        }
        if (f.format.color != first.format.color || f.format.bits != first.format.bits) {
            throw Error(quoted_path_for_message(f.name) + " is " + f.format.name() + ", " +
                        quoted_path_for_message(first.name) + " " + first.format.name() +
                        ": the frames of a sequence must be of one format.");
        }
    }
    if (reference >= frames.size()) {
        throw Error("The reference frame " + std::to_string(reference + 1) + " is not among the " +
                    std::to_string(frames.size()) + " frames.");
    }
    if (s.has_key) {
        const AlignFrame& r = frames[reference];
        if (!(s.key_x >= 0.0 && s.key_y >= 0.0 && s.key_x <= r.width - 1.0 &&
              s.key_y <= r.height - 1.0)) {
            throw Error("The key point " + coordinate(s.key_x) + "," + coordinate(s.key_y) +
                        " lies outside the reference frame " + quoted_path_for_message(r.name) +
                        " (" + std::to_string(r.width) + " x " + std::to_string(r.height) +
                        " pixels).");
        }
        if (s.key_x < kKeyEdge || s.key_y < kKeyEdge || s.key_x > r.width - 1.0 - kKeyEdge ||
            s.key_y > r.height - 1.0 - kKeyEdge) {
            throw Error("The key point " + coordinate(s.key_x) + "," + coordinate(s.key_y) +
                        " lies too near the edge of the reference "
                        "frame to be followed: keep it " +
                        std::to_string(static_cast<int>(kKeyEdge)) + " pixels inside.");
        }
    }
}

Similarity similarity_of(const VerticalFit& fit) {
    return Similarity{fit.a, fit.b, 0.0, fit.t};
}

// Matches of frame `i` against `other`, with the other's points in the reference's grid.
Estimate estimate_against(const std::vector<AlignFrame>& frames,
                          const std::vector<Features>& features, std::size_t other,
                          const Similarity& other_sim, std::size_t i) {
    Estimate e;
    e.matches = match_frames(features[other], features[i], frames[other].luma, frames[i].luma);
    for (Match& m : e.matches) {
        const double x = other_sim.x_of(m.x0, m.y0);
        const double y = other_sim.y_of(m.x0, m.y0);
        m.x0 = x;
        m.y0 = y;
    }
    e.fit = fit_vertical(e.matches, frames[i].width, frames[i].height);
    return e;
}

// The similarities without the key's shift, each frame against the reference (or through its
// neighbour towards it).
std::vector<Estimate> estimate_all(const std::vector<AlignFrame>& frames,
                                   const std::vector<Features>& features, std::size_t ref,
                                   const CancelToken& cancel) {
    const std::size_t n = frames.size();
    std::vector<Estimate> est(n);
    parallel_tasks(n, [&](std::size_t i) {
        cancel.check();
        if (i != ref) {
            est[i] = estimate_against(frames, features, ref, Similarity{}, i);
        }
    });
    est[ref].fit.inliers.assign(kEnoughMatches, 0);
    // Outward from the reference, so that a neighbour towards it is settled first.
    for (std::size_t d = 1; d < n; ++d) {
        for (std::size_t i : {ref + d, ref - d}) {
            if (i >= n || (d > ref && i == ref - d)) {
                continue;
            }
            const std::size_t near = i > ref ? i - 1 : i + 1;
            if (est[i].fit.inliers.size() < kEnoughMatches && near != ref) {
                Estimate chained =
                    estimate_against(frames, features, near, similarity_of(est[near].fit), i);
                if (chained.fit.inliers.size() > est[i].fit.inliers.size()) {
                    est[i] = std::move(chained);
                    est[i].through_neighbour = true;
                }
            }
            if (est[i].fit.inliers.size() < kFewestMatches) {
                throw Error("Cannot align " + frame_label(frames[i], i) +
                            " with the other frames: they have too few features in common (" +
                            std::to_string(est[i].fit.inliers.size()) +
                            " consistent matches). Are they of one scene?");
            }
        }
    }
    return est;
}

// The raw disparities of frame i's sure inlier matches (the frame's x seen in the
// reference's grid minus the reference's x); a match whose patch repeats along the row may
// be a twin one period along, so it is left out.
std::vector<double> disparities(const Estimate& e) {
    const Similarity s = similarity_of(e.fit);
    std::vector<double> d;
    for (std::size_t k : e.fit.inliers) {
        const Match& m = e.matches[k];
        if (m.sure) {
            d.push_back(s.x_of(m.x1, m.y1) - m.x0);
        }
    }
    return d;
}

double quantile(std::vector<double> v, double q) {
    if (v.empty()) {
        return 0.0;
    }
    const std::size_t k = static_cast<std::size_t>(std::lround(q * (v.size() - 1)));
    std::nth_element(v.begin(), v.begin() + static_cast<long>(k), v.end());
    return v[k];
}

// The key point without --key: in the frame farthest from the reference matched to it
// directly, the feature of the central fifth of the picture (widened when it holds too few)
// whose disparity is the median of theirs.
void choose_key(const std::vector<AlignFrame>& frames, const std::vector<Estimate>& est,
                std::size_t ref, AlignReport& report) {
    std::size_t far = ref;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        if (i != ref && !est[i].through_neighbour &&
            (far == ref ||
             std::abs(static_cast<double>(i) - ref) > std::abs(static_cast<double>(far) - ref))) {
            far = i;
        }
    }
    const Estimate& e = est[far];
    const Similarity s = similarity_of(e.fit);
    const double w = static_cast<double>(frames[ref].width);
    const double h = static_cast<double>(frames[ref].height);
    for (double share : {0.2, 0.4, 0.6, 1.0}) {
        std::vector<std::pair<double, std::size_t>> central;
        for (std::size_t k : e.fit.inliers) {
            const Match& m = e.matches[k];
            if (std::abs(m.x0 - 0.5 * (w - 1)) <= 0.5 * share * w &&
                std::abs(m.y0 - 0.5 * (h - 1)) <= 0.5 * share * h && m.x0 >= kKeyEdge &&
                m.y0 >= kKeyEdge && m.x0 <= w - 1 - kKeyEdge && m.y0 <= h - 1 - kKeyEdge) {
                central.emplace_back(s.x_of(m.x1, m.y1) - m.x0, k);
            }
        }
        if (central.size() < 5 && share < 1.0) {
            continue;
        }
        if (central.empty()) {
            break;
        }
        std::sort(central.begin(), central.end());
        const Match& m = e.matches[central[central.size() / 2].second];
        report.key_x = m.x0;
        report.key_y = m.y0;
        report.key_features = central.size();
        report.key_from_features = true;
        return;
    }
    report.key_x = std::round(0.5 * (w - 1));
    report.key_y = std::round(0.5 * (h - 1));
}

// Nearest and farthest disparity of the step from frame i - 1 to frame i, after alignment,
// over the matches whose patch does not repeat along the row (none: step_matches is 0).
void measure_step(const std::vector<AlignFrame>& frames, const std::vector<Features>& features,
                  const std::vector<Similarity>& sims, std::size_t i, FrameTransform& t) {
    const std::vector<Match> m =
        match_frames(features[i - 1], features[i], frames[i - 1].luma, frames[i].luma);
    std::vector<double> d;
    for (const Match& k : m) {
        if (k.sure) {
            d.push_back(sims[i].x_of(k.x1, k.y1) - sims[i - 1].x_of(k.x0, k.y0));
        }
    }
    t.step_matches = d.size();
    t.step_repeats = m.size() - d.size();
    t.nearest = quantile(d, 0.005);
    t.farthest = quantile(d, 0.995);
}

FrameTransform describe(const Similarity& s, const AlignFrame& f) {
    FrameTransform t;
    t.to_frame = s.inverse();
    const double cx = 0.5 * (f.width - 1.0);
    const double cy = 0.5 * (f.height - 1.0);
    t.vertical_offset = t.to_frame[3] * cx + t.to_frame[4] * cy + t.to_frame[5] - cy;
    t.rotation = -std::atan2(s.a, s.b) * 180.0 / std::numbers::pi;
    t.scale = 1.0 / std::hypot(s.a, s.b);
    return t;
}

void place_output(const std::vector<AlignFrame>& frames, const AlignSettings& settings,
                  AlignReport& report) {
    std::vector<std::array<double, 6>> maps;
    for (const FrameTransform& t : report.frames) {
        maps.push_back(t.to_frame);
    }
    const std::size_t w = frames[0].width, h = frames[0].height;
    const Rect common = common_crop(maps, w, h);
    const bool none = common.width < 2 || common.height < 2;
    if (none && settings.crop) {
        throw Error(
            "The aligned frames have no area in common: they cannot be cropped to one picture "
            "(keeping the reference's size, without the crop, repeats their edges instead).");
    }
    report.border = none ? std::max(w, h)
                         : std::max({common.x, common.y, w - (common.x + common.width),
                                     h - (common.y + common.height)});
    report.output = settings.crop ? common : Rect{0, 0, w, h};
}

}  // namespace

AlignReport align_frames(const std::vector<AlignFrame>& frames, const AlignSettings& settings,
                         const CancelToken& cancel) {
    const std::size_t n = frames.size();
    const std::size_t ref =
        settings.reference == kDefaultReference ? (n + 1) / 2 - 1 : settings.reference;
    check_frames(frames, ref, settings);
    std::vector<Features> features(n);
    parallel_tasks(n, [&](std::size_t i) {
        cancel.check();
        features[i] = detect_features(frames[i].luma);
    });
    std::vector<Estimate> est = estimate_all(frames, features, ref, cancel);
    AlignReport report;
    report.reference = ref;
    if (settings.has_key) {
        report.key_x = settings.key_x;
        report.key_y = settings.key_y;
    } else {
        choose_key(frames, est, ref, report);
    }
    std::vector<Similarity> sims(n);
    parallel_tasks(n, [&](std::size_t i) {
        cancel.check();
        if (i == ref) {
            return;
        }
        sims[i] = similarity_of(est[i].fit);
        const std::vector<double> d = disparities(est[i]);
        // Without a sure disparity the key is looked for over the widest range.
        const double widest = 0.25 * frames[i].width;
        const double low = d.empty() ? -widest : std::max(quantile(d, 0.0) - 12.0, -widest);
        const double high = d.empty() ? widest : std::min(quantile(d, 1.0) + 12.0, widest);
        const KeyMatch key = match_key(frames[ref].luma, frames[i].luma, sims[i], report.key_x,
                                       report.key_y, low, high);
        sims[i].tx = -key.offset;
        if (key.score < 0.5) {
            report.warnings.push_back("The key subject is hard to find in " +
                                      frame_label(frames[i], i) + " (its neighbourhood matches " +
                                      std::to_string(static_cast<int>(key.score * 100)) +
                                      " %): check its alignment.");
        } else if (key.score - key.rival < kKeyMargin) {
            report.warnings.push_back(
                "The key subject cannot be placed surely in " + frame_label(frames[i], i) +
                ": its neighbourhood matches about as well " + std::to_string(key.rival_distance) +
                " px away (it has too little detail across, or repeats): choose a key point "
                "with more detail (--key X,Y).");
        }
    });
    std::sort(report.warnings.begin(), report.warnings.end());
    for (std::size_t i = 0; i < n; ++i) {
        FrameTransform t = describe(sims[i], frames[i]);
        // How far the frame moves sideways at the key: the key's x less the frame's x shown
        // there (the similarity's own shift counts from the corner, where rotation adds to it).
        const auto& m = t.to_frame;
        t.key_shift = report.key_x - (m[0] * report.key_x + m[1] * report.key_y + m[2]);
        t.matches = i == ref ? 0 : est[i].fit.inliers.size();
        t.residual = i == ref ? 0.0 : est[i].fit.residual;
        t.keystone = i == ref ? 0.0 : est[i].fit.keystone;
        t.through_neighbour = est[i].through_neighbour;
        report.frames.push_back(t);
    }
    place_output(frames, settings, report);
    report.gains_applied = settings.exposure && !frames[0].format.is_cmyk();
    parallel_tasks(n, [&](std::size_t i) {
        cancel.check();
        if (report.gains_applied && i != ref) {
            report.frames[i].gains =
                exposure_gains(frames[ref], frames[i], report.frames[i].to_frame, report.output);
        }
        if (i > 0) {
            measure_step(frames, features, sims, i, report.frames[i]);
        }
    });
    // Frames taken from left to right show every point further left in each later frame
    // (before the key's shift); the other way round they run right to left.
    std::vector<double> raw;
    for (std::size_t i = 1; i < n; ++i) {
        raw.push_back(report.frames[i].key_shift - report.frames[i - 1].key_shift);
    }
    report.reversed = quantile(raw, 0.5) < 0.0;
    return report;
}

Image apply_alignment(const Image& image, const AlignReport& report, std::size_t index) {
    const std::array<double, 4> none{1, 1, 1, 1};
    return warp_frame(image, report.frames.at(index).to_frame, report.output,
                      report.gains_applied ? report.frames[index].gains : none);
}

}  // namespace trelmo::align
