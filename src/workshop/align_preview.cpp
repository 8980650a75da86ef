// Reduced frames before and after alignment.
#include "workshop/align_preview.h"

#include <algorithm>
#include <cmath>

#include "align/linear_light.h"

namespace trelmo {

// Colour copies of ink frames hold ink amounts, the others linear light, so each kind takes its
// own way to 8 bits. Cyan 0.25 with black 0.5 leaves 1 - 0.25 - 0.5 = 0.25, which is stored as 64.
Image screen_copy(const align::AlignFrame& frame) {
    Image out(frame.colour_width, frame.colour_height, PixelFormat{ColorType::RGB, 8});
    const std::size_t cc = frame.colour_channels;
    const bool cmyk = frame.format.is_cmyk();
    for (std::size_t y = 0; y < frame.colour_height; ++y) {
        const float* in = frame.colour.data() + y * frame.colour_width * cc;
        std::uint8_t* o = out.row(y);
        for (std::size_t x = 0; x < frame.colour_width; ++x) {
            for (std::size_t c = 0; c < 3; ++c) {
                double v = 0.0;
                if (cmyk) {
                    // The light the inks leave, roughly: the paper less each ink and the black.
                    v = std::max(0.0, 1.0 - in[x * cc + c] - in[x * cc + 3]);
                } else {
                    // With a single channel, min(c, cc - 1) reads sample 0 three times, so a grey
                    // frame comes out as equal red, green and blue. The clamp keeps the rounded
                    // value within a byte.
                    v = align::linear_to_srgb(
                        std::clamp<double>(in[x * cc + std::min(c, cc - 1)], 0.0, 1.0));
                }
                o[3 * x + c] = static_cast<std::uint8_t>(std::lround(v * 255.0));
            }
        }
    }
    return out;
}

AlignPreview make_align_preview(const AlignOptions& options, const CancelToken& cancel) {
    const AlignEstimate e = estimate_alignment(options, cancel);
    AlignPreview p;
    p.lines = report_lines(e.report, e.context);
    p.warnings = e.reader_warnings;
    const std::vector<std::string> w = report_warnings(e.report, e.context);
    p.warnings.insert(p.warnings.end(), w.begin(), w.end());
    p.reference = e.report.reference;
    p.full_width = e.frames[0].width;
    p.full_height = e.frames[0].height;
    p.key_x = e.report.key_x;
    p.key_y = e.report.key_y;
    // The transforms in the reduced copies' pixels: the same map at 1/k the size.
    const double k =
        static_cast<double>(e.frames[0].colour_width) / static_cast<double>(e.frames[0].width);
    // Scaled on a copy, since the transforms in e.report are in full-size pixels. With k = 0.25, a
    // shift of 40 pixels becomes 10; the other terms of the map are ratios and stay as they are.
    align::AlignReport reduced = e.report;
    for (align::FrameTransform& t : reduced.frames) {
        t.to_frame[2] *= k;
        t.to_frame[5] *= k;
    }
    const auto scaled = [k](std::size_t v) {
        return static_cast<std::size_t>(std::lround(static_cast<double>(v) * k));
    };
    align::Rect& r = reduced.output;
    r = align::Rect{scaled(r.x), scaled(r.y), std::max<std::size_t>(1, scaled(r.width)),
                    std::max<std::size_t>(1, scaled(r.height))};
    // Rounding position and size apart can push the edge past the copy. With a copy 100 wide, x =
    // 10 and a width of 91 are cut to 90.
    r.width =
        std::min(r.width, e.frames[0].colour_width - std::min(r.x, e.frames[0].colour_width - 1));
    r.height = std::min(r.height,
                        e.frames[0].colour_height - std::min(r.y, e.frames[0].colour_height - 1));
    for (std::size_t i = 0; i < e.frames.size(); ++i) {
        // A cancel is noticed between frames; the warp of one frame runs to its end.
        cancel.check();
        p.before.push_back(screen_copy(e.frames[i]));
        p.after.push_back(align::apply_alignment(p.before.back(), reduced, i));
    }
    return p;
}

}  // namespace trelmo
