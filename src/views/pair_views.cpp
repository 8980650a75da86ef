// The two-sided view maker: both pictures warped into every view, blended and filled.
#include "views/pair_views.h"

#include <algorithm>
#include <cmath>

#include "base/error.h"
#include "base/parallel.h"
#include "views/depth_row.h"
#include "views/hole_fill.h"
#include "views/row_warp.h"
#include "views/view_files.h"
#include "views/view_render.h"
#include "views/view_samples.h"

namespace trelmo {

namespace {

// Disparities that differ by less than this many pixels in the two pictures' warps are the
// same surface, whose colours are blended.
constexpr float kSameSurface = 1.0f;

// One picture of the pair as the band of rows needs it: colours of the band's rows with one
// row on each side, and the band's widened disparities.
class PairSide {
  public:
    PairSide(const Image& picture, const float* disparity, float jump)
        : picture_(picture),
          disparity_(disparity),
          jump_(jump),
          format_(view_format(picture.format())),
          row_floats_(picture.width() * static_cast<std::size_t>(format_.channels())),
          colours_((kViewBandRows + 2) * row_floats_),
          wide_(kViewBandRows * picture.width()) {}

    int channels() const { return format_.channels(); }

    void read(std::size_t y0, std::size_t y1) {
        const std::size_t h = picture_.height();
        const std::size_t w = picture_.width();
        first_ = y0 > 0 ? y0 - 1 : 0;
        last_ = std::min(h - 1, y1);
        y0_ = y0;
        parallel_rows(last_ - first_ + 1, 4, [&](std::size_t r0, std::size_t r1) {
            for (std::size_t r = r0; r < r1; ++r) {
                colour_floats(picture_.row(first_ + r), picture_.format(), w,
                              colours_.data() + r * row_floats_);
            }
        });
        parallel_rows(y1 - y0, 4, [&](std::size_t r0, std::size_t r1) {
            for (std::size_t r = r0; r < r1; ++r) {
                const std::size_t y = y0 + r;
                const std::size_t above = y > 0 ? y - 1 : y;
                const std::size_t below = y + 1 < h ? y + 1 : y;
                EdgeRows e{};
                e.depths[0] = disparity_ + above * w;
                e.depths[1] = disparity_ + y * w;
                e.depths[2] = disparity_ + below * w;
                e.colours[0] = colour_row(above);
                e.colours[1] = colour_row(y);
                e.colours[2] = colour_row(below);
                widen_mixed_edges(e, w, channels(), jump_, wide_.data() + r * w);
            }
        });
    }

    const float* colour_row(std::size_t y) const {
        return colours_.data() + (y - first_) * row_floats_;
    }
    const float* disparity_row(std::size_t y) const {
        return wide_.data() + (y - y0_) * picture_.width();
    }

  private:
    const Image& picture_;
    const float* disparity_;
    float jump_;
    PixelFormat format_;
    std::size_t row_floats_;
    std::vector<float> colours_;
    std::vector<float> wide_;
    std::size_t first_ = 0;
    std::size_t last_ = 0;
    std::size_t y0_ = 0;
};

// The right picture's warped row merged into the left one's (out, z): one surface seen by
// both is blended with weights (1 - alpha) and alpha, each side's holes take the other's
// pixels, and where the two show different surfaces (which exact maps never do: a surface the
// view sees is seen by a camera unless a nearer one hides it there too) the nearer camera's
// picture is believed.
void merge(float* out, float* z, const float* right, const float* zr, std::size_t width,
           int channels, float alpha) {
    const float wl = 1.0f - alpha;
    const bool right_nearer = alpha > 0.5f;
    for (std::size_t x = 0; x < width; ++x) {
        if (zr[x] == kNoSurface) {
            continue;
        }
        float* o = out + x * static_cast<std::size_t>(channels);
        const float* r = right + x * static_cast<std::size_t>(channels);
        if (z[x] == kNoSurface || (right_nearer && std::abs(zr[x] - z[x]) > kSameSurface)) {
            std::copy(r, r + channels, o);
            z[x] = zr[x];
        } else if (std::abs(zr[x] - z[x]) <= kSameSurface) {
            for (int c = 0; c < channels; ++c) {
                o[c] = wl * o[c] + alpha * r[c];
            }
            z[x] = std::max(z[x], zr[x]);
        }
    }
}

// The largest factor a disparity is multiplied by in any view's warp.
double widest_factor(std::size_t views, double extend) {
    double f = 0.0;
    for (std::size_t v = 1; v <= views; ++v) {
        const double a = pair_view_position(v, views, extend);
        f = std::max(f, a < 0.0 ? -a : a > 1.0 ? a - 1.0 : std::max(a, 1.0 - a));
    }
    return f;
}

// How far beyond its camera a view lies, in baselines: 0 between the cameras, where what one
// picture's edge leaves uncovered the other picture covers.
double beyond_factor(std::size_t views, double extend) {
    double f = 0.0;
    for (std::size_t v = 1; v <= views; ++v) {
        const double a = pair_view_position(v, views, extend);
        f = std::max(f, a < 0.0 ? -a : a > 1.0 ? a - 1.0 : 0.0);
    }
    return f;
}

// Takes back what the warp drew beyond the picture's own edges (it repeats the edge pixels
// there): in a pair the other picture shows what lies there, and where neither does the
// hole fill makes it. `shift` is the warp's per-pixel shift of the row.
void clear_beyond_edges(const float* shift, std::size_t width, float* z) {
    const auto w = static_cast<std::ptrdiff_t>(width);
    const auto first = static_cast<std::ptrdiff_t>(std::ceil(shift[0] - 0.5f));
    const auto last =
        static_cast<std::ptrdiff_t>(std::ceil(static_cast<float>(w - 1) + 0.5f + shift[width - 1]));
    for (std::ptrdiff_t x = 0; x < std::min(first, w); ++x) {
        z[x] = kNoSurface;
    }
    for (std::ptrdiff_t x = std::max<std::ptrdiff_t>(0, last); x < w; ++x) {
        z[x] = kNoSurface;
    }
}

}  // namespace

double pair_view_position(std::size_t view, std::size_t views, double extend) {
    const double t = static_cast<double>(view - 1) / static_cast<double>(views - 1);
    return 0.5 + extend * (t - 0.5);
}

double pair_widest_shift(std::size_t views, double extend, double farthest, double nearest) {
    const double reach = std::max(std::abs(farthest), std::abs(nearest));
    return beyond_factor(views, extend) * reach;
}

std::size_t make_pair_views(const PairViewsJob& job) {
    const Image& left = *job.left;
    const Image& right = *job.right;
    const std::size_t width = left.width();
    const std::size_t height = left.height();
    if (right.width() != width || right.height() != height ||
        view_format(right.format()) != view_format(left.format())) {
        throw Error("The two pictures of the pair must be of one size and one pixel format.");
    }
    if (2 * job.crop >= width) {
        throw Error("The pair is too narrow to crop " + std::to_string(job.crop) +
                    " columns off each side.");
    }
    const std::size_t views = job.outputs.size();
    ViewRows rows;
    rows.width = width;
    rows.height = height;
    rows.crop = job.crop;
    rows.format = view_format(left.format());
    const int channels = rows.format.channels();
    const auto row_floats = width * static_cast<std::size_t>(channels);
    rows.scratch_floats = width + row_floats + width;  // shifts, the right side's row and depths
    rows.cancel = job.cancel;
    rows.progress = job.progress;
    const auto writers =
        open_view_writers(job.outputs, width - 2 * job.crop, height, rows.format, job.icc_profile);

    const auto jump = static_cast<float>(1.0 / std::max(1.0, widest_factor(views, job.extend)));
    std::vector<float> alpha(views + 1);
    for (std::size_t v = 1; v <= views; ++v) {
        alpha[v] = static_cast<float>(pair_view_position(v, views, job.extend));
    }
    PairSide from_left(left, job.left_disparity, jump);
    PairSide from_right(right, job.right_disparity, jump);
    const auto read_band = [&](std::size_t y0, std::size_t y1) {
        from_left.read(y0, y1);
        from_right.read(y0, y1);
    };
    const auto make_row = [&](std::size_t view, std::size_t y, float* scratch, float* out,
                              float* z) -> std::size_t {
        const float a = alpha[view];
        float* shift = scratch;
        float* right_row = scratch + width;
        float* zr = right_row + row_floats;
        if (a <= 1.0f) {
            warp_row(from_left.colour_row(y), from_left.disparity_row(y), width, channels, -a, 0.0f,
                     shift, out, z);
            clear_beyond_edges(shift, width, z);
        }
        if (a >= 0.0f) {
            float* target = a > 1.0f ? out : right_row;
            float* target_z = a > 1.0f ? z : zr;
            warp_row(from_right.colour_row(y), from_right.disparity_row(y), width, channels,
                     1.0f - a, 0.0f, shift, target, target_z);
            clear_beyond_edges(shift, width, target_z);
            if (a <= 1.0f) {
                merge(out, z, right_row, zr, width, channels, a);
            }
        }
        return fill_holes(out, z, width, channels, jump);
    };
    return render_views(rows, writers, read_band, make_row);
}

}  // namespace trelmo
