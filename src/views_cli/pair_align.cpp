// The pair read, reduced when asked, and aligned.
#include "views_cli/pair_align.h"

#include <algorithm>
#include <cmath>

#include "align_cli/frame_sources.h"
#include "base/error.h"
#include "base/message_text.h"
#include "imaging/image_ops.h"

namespace trelmo {

namespace {

std::vector<FrameSource> pair_sources(const ViewsOptions& o) {
    AlignOptions a;
    a.pair = o.pair;
    a.left = o.left;
    a.right = o.right;
    a.mpo = o.mpo;
    a.outdir = o.outdir;
    std::vector<FrameSource> s = list_frames(a);
    if (s.size() < 2) {
        throw Error(quoted_path_for_message(o.mpo) + " holds one view; a pair needs two.");
    }
    s.resize(2);  // an MPO's first two views by MP type and viewpoint
    return s;
}

std::size_t scaled(std::size_t n, double scale) {
    return std::max<std::size_t>(
        1, static_cast<std::size_t>(std::lround(static_cast<double>(n) * scale)));
}

}  // namespace

AlignedPair align_pair(const ViewsOptions& o, const CancelToken& cancel, std::size_t max_width) {
    const std::vector<FrameSource> sources = pair_sources(o);
    DecodedImage left = load_frame(sources[0], cancel);
    DecodedImage right = load_frame(sources[1], cancel);
    if (left.image == right.image) {
        throw Error(quoted_path_for_message(sources[0].name) + " and " +
                    quoted_path_for_message(sources[1].name) +
                    " are the same picture; a pair needs two viewpoints.");
    }
    AlignedPair p;
    p.names = {sources[0].name, sources[1].name};
    p.format = left.image.format();
    p.profile = left.icc_profile;
    p.full_width = left.image.width();
    p.full_height = left.image.height();
    double scale = 1.0;
    if (max_width > 0 && left.image.width() > max_width) {
        scale = static_cast<double>(max_width) / static_cast<double>(left.image.width());
        left.image = resize_bicubic(left.image, max_width, scaled(left.image.height(), scale));
        right.image = resize_bicubic(right.image, scaled(right.image.width(), scale),
                                     scaled(right.image.height(), scale));
    }
    std::vector<align::AlignFrame> frames;
    frames.push_back(align::prepare_frame(left.image, sources[0].name));
    frames.push_back(align::prepare_frame(right.image, sources[1].name));
    align::AlignSettings settings;
    settings.reference = 0;
    if (o.key_x) {
        settings.has_key = true;
        settings.key_x = *o.key_x * scale;
        settings.key_y = *o.key_y * scale;
    }
    p.report = align::align_frames(frames, settings, cancel);
    frames.clear();
    p.left = align::apply_alignment(left.image, p.report, 0);
    left.image = Image();
    p.right = align::apply_alignment(right.image, p.report, 1);
    return p;
}

}  // namespace trelmo
