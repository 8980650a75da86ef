// A rendered scene for the aligner's tests, whose true views are known: three textured
// layers at different depths (a far background, a key plane in the middle of the picture, a
// near disc on the left), seen from a row of camera positions moving right, each view then
// disturbed as a rig disturbs it: a known rotation and scale about the picture's centre, a
// known shift, and a known gain per channel in linear light. Every pixel is evaluated from the
// scene's functions (no resampling), with soft layer edges so that no view is aliased.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#include "imaging/image.h"

namespace trelmo::test {

struct RigDisturbance {
    double rotation_deg = 0.0;  // anticlockwise
    double scale = 1.0;
    double dx = 0.0;  // shift, px
    double dy = 0.0;
    std::array<double, 3> gain{1, 1, 1};  // linear light, per channel
    // A toed-in rig's keystone: the rows at the corners moved by this many pixels, growing
    // with x·y from the centre.
    double keystone = 0.0;
};

class CameraScene {
  public:
    // `detail` scales the texture's cells (and the parallax), for pictures of a camera's size.
    CameraScene(std::size_t width, std::size_t height, std::size_t views, std::size_t reference,
                double detail = 1.0)
        : w_(width), h_(height), n_(views), ref_(reference), detail_(detail) {}

    std::size_t width() const { return w_; }
    std::size_t views() const { return n_; }
    std::size_t height() const { return h_; }

    // Parallax per view step of each layer as the camera moving right sees it, px: every
    // point moves left in later views, the nearer the more.
    static constexpr double kFarRaw = -1.0;
    static constexpr double kKeyRaw = -4.0;
    static constexpr double kNearRaw = -8.0;
    double detail() const { return detail_; }
    // The same once the key plane is held still (the aligned views).
    static constexpr double kFar = kFarRaw - kKeyRaw;
    static constexpr double kNear = kNearRaw - kKeyRaw;

    // The step count of a view from the reference.
    double steps(std::size_t view) const {
        return static_cast<double>(view) - static_cast<double>(ref_);
    }

    // The key plane's centre, where the key subject is.
    double key_x() const { return 0.58 * w_; }
    double key_y() const { return 0.5 * h_; }

    // The aligned view's encoded colour (0 ... 1) at a point: the key plane held still.
    std::array<double, 3> view_colour(std::size_t view, double x, double y) const {
        return raw_colour(view, x + kKeyRaw * steps(view) * detail_, y);
    }

    // A scene whose look changes with the viewpoint, as a wide shoot's far frames differ from
    // the middle one: the background's texture is blended towards another by `mix[view]`
    // (0: as in every view of the plain scene), the key plane shrinks to a small object around
    // the key, and there is no near disc. Frames far apart then share little but the object.
    void change_look(std::vector<double> mix) {
        mix_ = std::move(mix);
        small_key_ = true;
    }

    // What the camera saw from view position `view`, at a point.
    std::array<double, 3> raw_colour(std::size_t view, double x, double y) const {
        const double c = steps(view) * detail_;
        // Layers from the back: background, key plane, near disc; each covers the ones behind.
        std::array<double, 3> out = texture(x - kFarRaw * c, y, 11, detail_);
        if (view < mix_.size() && mix_[view] > 0.0) {
            blend(out, texture(x - kFarRaw * c, y, 71, detail_), mix_[view]);
        }
        const double kx = x - kKeyRaw * c;
        const double key_cover =
            small_key_ ? box_cover(kx, y, key_x() - 30, key_x() + 30, key_y() - 30, key_y() + 30)
                       : box_cover(kx, y, 0.42 * w_, 0.76 * w_, 0.18 * h_, 0.82 * h_);
        blend(out, texture(kx, y, 23, detail_), key_cover);
        if (small_key_) {
            return out;
        }
        const double nx = x - kNearRaw * c - 0.24 * w_;
        const double ny = y - 0.5 * h_;
        const double disc = std::clamp(0.14 * w_ - std::sqrt(nx * nx + ny * ny) + 0.5, 0.0, 1.0);
        blend(out, texture(x - kNearRaw * c, y, 37, detail_), disc);
        return out;
    }

    // The frame the rig took: what the camera saw from view position `view`, seen through `d`
    // (about the picture's centre), its light multiplied by the gains.
    Image frame(std::size_t view, const RigDisturbance& d, int bits = 8) const {
        Image img(w_, h_, PixelFormat{ColorType::RGB, bits});
        const double max = bits == 16 ? 65535.0 : 255.0;
        for (std::size_t y = 0; y < h_; ++y) {
            for (std::size_t x = 0; x < w_; ++x) {
                const auto [vx, vy] = to_view(d, static_cast<double>(x), static_cast<double>(y));
                const std::array<double, 3> c = raw_colour(view, vx, vy);
                for (int k = 0; k < 3; ++k) {
                    const double lin = srgb_linear(c[k]) * d.gain[k];
                    const double v = std::round(std::clamp(srgb_encoded(lin), 0.0, 1.0) * max);
                    if (bits == 16) {
                        auto* row = reinterpret_cast<std::uint16_t*>(img.row(y));
                        row[3 * x + k] = static_cast<std::uint16_t>(v);
                    } else {
                        img.row(y)[3 * x + k] = static_cast<std::uint8_t>(v);
                    }
                }
            }
        }
        return img;
    }

    // The point of the camera's view that pixel (x, y) of the disturbed frame shows.
    std::pair<double, double> to_view(const RigDisturbance& d, double x, double y) const {
        const double cx = 0.5 * (w_ - 1.0), cy = 0.5 * (h_ - 1.0);
        const double t = d.rotation_deg * M_PI / 180.0;
        const double u = (x - cx - d.dx) / d.scale;
        const double v = (y - cy - d.dy) / d.scale;
        const double vx = std::cos(t) * u + std::sin(t) * v;
        const double vy = -std::sin(t) * u + std::cos(t) * v;
        return {vx + cx, vy + cy - d.keystone * (vx / cx) * (vy / cy)};
    }

    // The inverse: the frame's pixel that shows point (x, y) of the camera's view.
    std::pair<double, double> to_frame(const RigDisturbance& d, double x, double y) const {
        const double cx = 0.5 * (w_ - 1.0), cy = 0.5 * (h_ - 1.0);
        const double t = d.rotation_deg * M_PI / 180.0;
        const double u = x - cx, v = y - cy;
        return {d.scale * (std::cos(t) * u - std::sin(t) * v) + cx + d.dx,
                d.scale * (std::sin(t) * u + std::cos(t) * v) + cy + d.dy};
    }

    static double srgb_linear(double v) {
        return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    }
    static double srgb_encoded(double v) {
        return v <= 0.0031308 ? v * 12.92 : 1.055 * std::pow(v, 1.0 / 2.4) - 0.055;
    }

  private:
    static void blend(std::array<double, 3>& out, const std::array<double, 3>& top, double a) {
        for (int k = 0; k < 3; ++k) {
            out[k] = out[k] * (1.0 - a) + top[k] * a;
        }
    }

    static double box_cover(double x, double y, double x0, double x1, double y0, double y1) {
        const double cx = std::clamp(std::min(x - x0, x1 - x) + 0.5, 0.0, 1.0);
        const double cy = std::clamp(std::min(y - y0, y1 - y) + 0.5, 0.0, 1.0);
        return cx * cy;
    }

    static double lattice(long i, long j, std::uint32_t seed) {
        std::uint32_t h = static_cast<std::uint32_t>(i) * 374761393u +
                          static_cast<std::uint32_t>(j) * 668265263u + seed * 2246822519u;
        h = (h ^ (h >> 13)) * 1274126177u;
        h ^= h >> 16;
        return (h & 0xFFFF) / 65535.0;
    }

    // Smooth value noise: random lattice values joined by a C1 cubic.
    static double noise(double x, double y, double cell, std::uint32_t seed) {
        const double u = x / cell, v = y / cell;
        const long i = static_cast<long>(std::floor(u)), j = static_cast<long>(std::floor(v));
        const double fu = u - i, fv = v - j;
        const double su = fu * fu * (3 - 2 * fu), sv = fv * fv * (3 - 2 * fv);
        const double a = lattice(i, j, seed), b = lattice(i + 1, j, seed);
        const double c = lattice(i, j + 1, seed), d = lattice(i + 1, j + 1, seed);
        return (a * (1 - su) + b * su) * (1 - sv) + (c * (1 - su) + d * su) * sv;
    }

    // A layer's texture: detail of two sizes, a little different in each channel; encoded
    // values between 0.15 and 0.75, so no gain of the tests clips them.
    static std::array<double, 3> texture(double x, double y, std::uint32_t seed, double detail) {
        const double base =
            0.6 * noise(x, y, 7.0 * detail, seed) + 0.4 * noise(x, y, 23.0 * detail, seed + 1);
        const double tint = noise(x, y, 41.0 * detail, seed + 2);
        return {0.15 + 0.6 * base, 0.15 + 0.6 * (0.85 * base + 0.15 * tint),
                0.15 + 0.6 * (0.7 * base + 0.3 * (1 - tint))};
    }

    std::size_t w_, h_, n_, ref_;
    double detail_ = 1.0;
    std::vector<double> mix_;
    bool small_key_ = false;
};

}  // namespace trelmo::test
