// Trim marks, registration marks, the colour bar and the slug line, drawn as sprites at the
// print's pixel grid in the borders around the canvas.
#include "seq2print/press/press_marks.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/units.h"

namespace trelmo {

namespace {

// Turns mark dimensions in mm into whole pixels, works out how far the print must grow around its
// canvas, and builds the sprites that fill the growth. The sizes come first, then the borders; the
// layout's canvas, trim, width and height must be set from them before anything is drawn, because
// positions and knock-outs are computed from those boxes. Drawing appends to the layout's mark
// list and to the sprite list together, one entry each. The sprites are later painted one print
// row at a time.
constexpr double kLineMm = 0.25 / 72.0 * 25.4;  // 0.25 pt
// A mark is 6 mm across, 3 mm from centre to end, so the cross reaches about 0.5 mm past the ring.
constexpr double kRingRadiusMm = 2.5;

// Keeps a thin line or gap from vanishing at low density, where its length converts to 0 pixels.
std::int64_t at_least_one(std::int64_t v) {
    return std::max<std::int64_t>(1, v);
}

// For a <= b this rounds down, so mid(10, 15) is 12.
std::int64_t mid(std::int64_t a, std::int64_t b) {
    return a + (b - a) / 2;
}

// The first pixel of a line `width` pixels wide on the edge between pixels e - 1 and e: it
// covers both sides of the edge, the odd pixel on the side `outward_before` names.
std::int64_t on_edge(std::int64_t e, std::int64_t width, bool outward_before) {
    // With e = 100 and width 3, true gives pixels 98 to 100 and false gives 99 to 101. An even
    // width of 2 gives 99 and 100 either way.
    return outward_before ? e - (width + 1) / 2 : e - width / 2;
}

// The knock-out is clipped to the whole print, so l.width and l.height must already include the
// growth.
PixelBox cleared(const PixelBox& box, const MarkSizes& s, const PressLayout& l) {
    return PixelBox{std::max<std::int64_t>(0, box.left - s.clear_h),
                    std::max<std::int64_t>(0, box.top - s.clear_v),
                    std::min(l.width, box.right + s.clear_h),
                    std::min(l.height, box.bottom + s.clear_v)};
}

// The empty ink mask marks a solid sprite: paint_sprite_row then takes every pixel of the box as
// fully inked.
void add_solid(PressMarkKind kind, const std::string& name, const PixelBox& box,
               const Color& colour, const MarkSizes& s, PressLayout& l,
               std::vector<MarkSprite>& sprites) {
    l.marks.push_back(PressMark{kind, box, cleared(box, s, l), name});
    sprites.push_back(MarkSprite{box, colour, {}});
}

// The eight strokes of the four trim marks.
void draw_trim_marks(const MarkSizes& s, const Color& reg, PressLayout& l,
                     std::vector<MarkSprite>& sprites) {
    const PixelBox& c = l.canvas;
    const PixelBox& t = l.trim;
    // The flags put the odd pixel of each line outside the trim, on all four sides.
    const std::int64_t xl = on_edge(t.left, s.line_h, true);
    const std::int64_t xr = on_edge(t.right, s.line_h, false);
    const std::int64_t yt = on_edge(t.top, s.line_v, true);
    const std::int64_t yb = on_edge(t.bottom, s.line_v, false);
    // Strokes line up with the trim edges but start a gap beyond the canvas, so they do not ink
    // the picture or its bleed.
    const std::int64_t above = c.top - s.gap_v;
    const std::int64_t below = c.bottom + s.gap_v;
    const std::int64_t before = c.left - s.gap_h;
    const std::int64_t after = c.right + s.gap_h;
    const struct {
        const char* name;
        PixelBox box;
    } strokes[] = {
        {"trim top-left down", {xl, above - s.mark_v, xl + s.line_h, above}},
        {"trim top-right down", {xr, above - s.mark_v, xr + s.line_h, above}},
        {"trim bottom-left up", {xl, below, xl + s.line_h, below + s.mark_v}},
        {"trim bottom-right up", {xr, below, xr + s.line_h, below + s.mark_v}},
        {"trim top-left across", {before - s.mark_h, yt, before, yt + s.line_v}},
        {"trim bottom-left across", {before - s.mark_h, yb, before, yb + s.line_v}},
        {"trim top-right across", {after, yt, after + s.mark_h, yt + s.line_v}},
        {"trim bottom-right across", {after, yb, after + s.mark_h, yb + s.line_v}},
    };
    for (const auto& k : strokes) {
        add_solid(PressMarkKind::trim, k.name, k.box, reg, s, l, sprites);
    }
}

// A crosshair in a circle centred on pixel (cx, cy): a pixel is inked where the circle's line
// (0.25 pt wide) passes through the pixel's square, or where a line of the cross covers it.
MarkSprite registration_sprite(const MarkSizes& s, std::int64_t cx, std::int64_t cy,
                               const Color& reg) {
    // The box is 2 * hx + 1 pixels wide, always odd, so that a true centre pixel exists: a mark_h
    // of 70 or 71 both give 71.
    const std::int64_t hx = s.mark_h / 2;
    const std::int64_t hy = s.mark_v / 2;
    MarkSprite m;
    m.box = PixelBox{cx - hx, cy - hy, cx + hx + 1, cy + hy + 1};
    m.colour = reg;
    const auto w = static_cast<std::size_t>(m.box.width());
    m.ink.assign(w * static_cast<std::size_t>(m.box.height()), 0);
    // Distances are taken in mm with a separate pixel size per axis, which keeps the ring round on
    // paper when hppi and vppi differ.
    const double px_mm = 25.4 / s.hppi;
    const double row_mm = 25.4 / s.vppi;
    const double inner = kRingRadiusMm - kLineMm / 2.0;
    const double outer = kRingRadiusMm + kLineMm / 2.0;
    // The cross's lines, centred on the centre pixel.
    const std::int64_t vx0 = cx - (s.line_h - 1) / 2;
    // An even line cannot be centred on one pixel: 2 rows are cy and cy + 1, while 3 rows start at
    // cy - 1.
    const std::int64_t hy0 = cy - (s.line_v - 1) / 2;
    for (std::int64_t y = m.box.top; y < m.box.bottom; ++y) {
        const double y0 = (static_cast<double>(y - cy) - 0.5) * row_mm;
        const double y1 = y0 + row_mm;
        // The row's nearest distance to the centre is 0 when the row spans it; otherwise it is the
        // distance of the closer edge.
        const double ny = y0 > 0 ? y0 : (y1 < 0 ? -y1 : 0.0);
        const double fy = std::max(std::abs(y0), std::abs(y1));
        std::uint8_t* ink = m.ink.data() + static_cast<std::size_t>(y - m.box.top) * w;
        for (std::int64_t x = m.box.left; x < m.box.right; ++x) {
            const double x0 = (static_cast<double>(x - cx) - 0.5) * px_mm;
            const double x1 = x0 + px_mm;
            const double nx = x0 > 0 ? x0 : (x1 < 0 ? -x1 : 0.0);
            const double fx = std::max(std::abs(x0), std::abs(x1));
            const double nearest = std::hypot(nx, ny);
            const double farthest = std::hypot(fx, fy);
            // The pixel square covers the distances from nearest to farthest, and is inked when
            // that range meets the ring's. At 254 ppi on the centre row, the pixel 25 to the right
            // spans about 2.45 to 2.55 mm and meets the ring's 2.456 to 2.544; the pixel 24 to the
            // right ends near 2.451 and does not.
            const bool ring = farthest >= inner && nearest <= outer;
            const bool cross = (x >= vx0 && x < vx0 + s.line_h) || (y >= hy0 && y < hy0 + s.line_v);
            ink[x - m.box.left] = ring || cross ? 255 : 0;
        }
    }
    return m;
}

void draw_registration_marks(const MarkSizes& s, const Color& reg, PressLayout& l,
                             std::vector<MarkSprite>& sprites) {
    const PixelBox& c = l.canvas;
    const std::int64_t cx = mid(l.trim.left, l.trim.right);
    const std::int64_t cy = mid(l.trim.top, l.trim.bottom);
    // The offsets make each box begin or end exactly one gap from the canvas. The extra 1 on the
    // top and left is there because box ends are exclusive. An even mark size makes the box one
    // pixel larger, which the outer margin of at least one pixel absorbs.
    const struct {
        const char* name;
        std::int64_t x, y;
    } at[] = {
        {"registration top", cx, c.top - s.gap_v - s.mark_v / 2 - 1},
        {"registration bottom", cx, c.bottom + s.gap_v + s.mark_v / 2},
        {"registration left", c.left - s.gap_h - s.mark_h / 2 - 1, cy},
        {"registration right", c.right + s.gap_h + s.mark_h / 2, cy},
    };
    for (const auto& a : at) {
        MarkSprite m = registration_sprite(s, a.x, a.y, reg);
        l.marks.push_back(
            PressMark{PressMarkKind::registration, m.box, cleared(m.box, s, l), a.name});
        // The move comes last because the mark entry above still reads m.box.
        sprites.push_back(std::move(m));
    }
}

void draw_colour_bar(const MarkSizes& s, const Borders& b, PixelFormat format, PressLayout& l,
                     std::vector<MarkSprite>& sprites) {
    const auto patches = colour_patches(format);
    const auto n = static_cast<std::int64_t>(patches.size());
    std::int64_t x = l.trim.left + s.bar_offset_h;
    std::int64_t w = s.patch_w;
    if (!b.bar_in_band) {
        x = l.canvas.left;
        // In its own row the bar starts at the canvas edge and patches shrink to share the canvas
        // width: 400 pixels over 8 slots allow at most 50 each.
        w = at_least_one(std::min(s.patch_w, l.canvas.width() / std::max(n, kBarSlots)));
    }
    const std::int64_t top = l.canvas.bottom + b.bar_top;
    for (const auto& [name, colour] : patches) {
        const PixelBox box{x, top, std::min(l.width, x + w), top + s.patch_h};
        add_solid(PressMarkKind::colour_patch, name, box, colour, s, l, sprites);
        x += w;
    }
}

// A colour between white and `full` at `share` of the way, rounded half to even, alpha opaque.
Color tint(PixelFormat format, const Color& full, double share) {
    const Color w = white(format);
    Color c = w;
    // Only colour channels are mixed, so alpha keeps the value it has in white.
    for (int i = 0; i < format.colour_channels(); ++i) {
        // From 255 to 0 at a share of 0.75 this is 63.75, stored as 64; at 0.5 it is 127.5, which
        // rounds to the even 128.
        const double v = static_cast<double>(w[static_cast<std::size_t>(i)]) +
                         (static_cast<double>(full[static_cast<std::size_t>(i)]) -
                          static_cast<double>(w[static_cast<std::size_t>(i)])) *
                             share;
        c[static_cast<std::size_t>(i)] = static_cast<std::uint16_t>(round_half_even(v));
    }
    return c;
}

}  // namespace

// Horizontal lengths use h and vertical ones v. The initialisers read only the parameters, not
// other members, so member order does not matter.
MarkSizes::MarkSizes(double h, double v)
    : hppi(h),
      vppi(v),
      line_h(at_least_one(mm2pix(kLineMm, h))),
      line_v(at_least_one(mm2pix(kLineMm, v))),
      gap_h(at_least_one(mm2pix(2.0, h))),
      gap_v(at_least_one(mm2pix(2.0, v))),
      mark_h(at_least_one(mm2pix(6.0, h))),
      mark_v(at_least_one(mm2pix(6.0, v))),
      outer_h(at_least_one(mm2pix(1.0, h))),
      outer_v(at_least_one(mm2pix(1.0, v))),
      clear_h(at_least_one(mm2pix(0.5, h))),
      clear_v(at_least_one(mm2pix(0.5, v))),
      patch_w(at_least_one(mm2pix(5.0, h))),
      patch_h(at_least_one(mm2pix(4.0, v))),
      bar_offset_h(at_least_one(mm2pix(3.0, h))) {}

// A negative slug_rows means no slug line. bar_top and slug_top count rows down from the canvas
// bottom. Horizontally only the trim's width affects the result, since its left edge shifts both
// sides of the bar test equally.
Borders borders_for(const MarkSizes& s, bool marks, const PixelBox& trim, std::int64_t slug_rows) {
    Borders b;
    std::int64_t used = 0;  // rows of the bottom border taken so far
    if (marks) {
        b.left = b.right = s.gap_h + s.mark_h + s.outer_h;
        b.top = s.gap_v + s.mark_v + s.outer_v;
        used = b.top;
        // The bar shares the band of the trim marks only if all kBarSlots full-width patches, with
        // their knock-out, end before the knock-out of the bottom registration mark begins.
        const std::int64_t bar_end = trim.left + s.bar_offset_h + kBarSlots * s.patch_w;
        const std::int64_t reg_start = mid(trim.left, trim.right) - s.mark_h / 2 - s.clear_h;
        b.bar_in_band = bar_end + s.clear_h <= reg_start;
        if (b.bar_in_band) {
            // Centres the patches in the height of the marks: 60 mark rows and 40 patch rows leave
            // 10 above.
            b.bar_top = s.gap_v + (s.mark_v - s.patch_h) / 2;
        } else {
            // The bar gets its own rows below the marks, and the border grows by them, which
            // pushes any slug line further down.
            b.bar_top = used;
            used += s.patch_h + s.outer_v;
        }
    }
    if (slug_rows >= 0) {
        // Without marks nothing separates the slug from the canvas yet. With outer_v 12 and 40
        // slug rows, the text starts at row 12 and the border is 64 rows.
        if (used == 0) {
            used = s.outer_v;
        }
        b.slug_top = used;
        used += slug_rows + s.outer_v;
    }
    b.bottom = used;
    return b;
}

std::vector<std::pair<std::string, Color>> colour_patches(PixelFormat f) {
    const auto full = static_cast<std::uint16_t>(f.max_value());
    std::vector<std::pair<std::string, Color>> inks;
    if (f.is_cmyk()) {
        inks = {{"C", {full, 0, 0, 0}},
                {"M", {0, full, 0, 0}},
                {"Y", {0, 0, full, 0}},
                {"K", {0, 0, 0, full}}};
    } else if (f.colour_channels() >= 3) {
        inks = {{"R", {full, 0, 0, full}},
                {"G", {0, full, 0, full}},
                {"B", {0, 0, full, full}},
                {"grey", black(f)}};
    }
    std::vector<std::pair<std::string, Color>> patches;
    // Formats that are neither CMYK nor have three colour channels get four steps of grey instead
    // of inks.
    if (inks.empty()) {
        for (const int percent : {100, 75, 50, 25}) {
            patches.emplace_back("grey " + std::to_string(percent) + " %",
                                 tint(f, black(f), percent / 100.0));
        }
        return patches;
    }
    // All solid patches come first, then the half tints in the same ink order.
    for (const double share : {1.0, 0.5}) {
        for (const auto& [name, colour] : inks) {
            patches.emplace_back(name + (share == 1.0 ? " 100 %" : " 50 %"),
                                 tint(f, colour, share));
        }
    }
    return patches;
}

void draw_marks(const MarkSizes& s, const Borders& b, PixelFormat format, PressLayout& layout,
                std::vector<MarkSprite>& sprites) {
    const Color reg = registration_colour(format);
    draw_trim_marks(s, reg, layout, sprites);
    draw_registration_marks(s, reg, layout, sprites);
    draw_colour_bar(s, b, format, layout, sprites);
}

void draw_slug(const MarkSizes& s, const Borders& b, const Image& text, const Color& colour,
               PressLayout& l, std::vector<MarkSprite>& sprites) {
    const auto tw = static_cast<std::int64_t>(text.width());
    const auto th = static_cast<std::int64_t>(text.height());
    // The text starts at the trim's left edge unless it would run into the right outer margin.
    // With trim.left 100, 900 pixels of text, a print width of 1000 and outer_h 12, it would end
    // at 1000, past 988, so it starts at 12.
    const std::int64_t x = l.trim.left + tw <= l.width - s.outer_h ? l.trim.left : s.outer_h;
    MarkSprite m;
    m.box = PixelBox{x, l.canvas.bottom + b.slug_top, x + tw, l.canvas.bottom + b.slug_top + th};
    m.colour = colour;
    m.ink.resize(static_cast<std::size_t>(tw * th));
    for (std::int64_t y = 0; y < th; ++y) {
        const std::uint8_t* src = text.row(static_cast<std::size_t>(y));
        std::uint8_t* dst = m.ink.data() + y * tw;
        for (std::int64_t i = 0; i < tw; ++i) {
            // Ink is coverage, the inverse of brightness: a black text pixel of 0 becomes 255.
            // This reads one byte per pixel, so the text image must be 8-bit with a single
            // channel.
            dst[i] = static_cast<std::uint8_t>(255 - src[i]);
        }
    }
    l.marks.push_back(PressMark{PressMarkKind::slug, m.box, cleared(m.box, s, l), "slug line"});
    sprites.push_back(std::move(m));
}

// The caller must pass a y inside the sprite's box and a row that starts at the print's left edge;
// neither is checked here.
void paint_sprite_row(const MarkSprite& sprite, std::int64_t y, PixelFormat format,
                      std::uint8_t* row) {
    const std::size_t bpp = format.bytes_per_pixel();
    const int channels = format.channels();
    const auto w = static_cast<std::size_t>(sprite.box.width());
    const std::uint8_t* ink =
        sprite.ink.empty() ? nullptr
                           : sprite.ink.data() + static_cast<std::size_t>(y - sprite.box.top) * w;
    const Color paper = white(format);
    std::uint8_t* px = row + static_cast<std::size_t>(sprite.box.left) * bpp;
    for (std::size_t i = 0; i < w; ++i, px += bpp) {
        const std::uint32_t a = ink != nullptr ? ink[i] : 255u;
        // Uncovered pixels keep what the row already holds.
        if (a == 0) {
            continue;
        }
        for (int c = 0; c < channels; ++c) {
            const std::uint32_t p = paper[static_cast<std::size_t>(c)];
            const std::uint32_t k = sprite.colour[static_cast<std::size_t>(c)];
            // Blends against paper white, not the row's present content. Adding 127 rounds to
            // nearest: white 255, colour 0 and coverage 128 give 127. The largest 16-bit sum,
            // 65535 * 255 + 127, fits in 32 bits.
            const std::uint32_t v = (p * (255u - a) + k * a + 127u) / 255u;
            if (format.bits == 16) {
                const auto s16 = static_cast<std::uint16_t>(v);
                // Copying bytes writes the sample in native order without requiring the row to be
                // aligned for 16-bit access.
                std::memcpy(px + 2 * c, &s16, 2);
            } else {
                px[c] = static_cast<std::uint8_t>(v);
            }
        }
    }
}

}  // namespace trelmo
