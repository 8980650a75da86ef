// Analytic scenes whose every view is known: planes at known depths (flat or slanted in x),
// each with its outline and a fine texture, seen by a row of parallel cameras. A view with
// coefficient c shows the point of a plane at picture position x (depth d(x)) at x + c (d(x) -
// focus), the model of views/view_shift.h; pixels are rendered by supersampling (mixed pixels
// at every silhouette, as a camera or a ray tracer gives them), the depth map is exact at the
// pixel centres. Also the regions the views are scored on (the band along depth edges, the
// areas the centre picture does not see) and their PSNR.
#pragma once

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "imaging/image.h"

namespace trelmo::test {

using Rgb = std::array<double, 3>;

struct ScenePlane {
    double depth = 0.0;  // at x = 0
    double slope = 0.0;  // depth change per pixel in x
    std::function<bool(double x, double y)> inside;
    std::function<Rgb(double x, double y)> colour;
};

struct TrueScene {
    std::size_t width = 0;
    std::size_t height = 0;
    double focus = 0.5;
    std::vector<ScenePlane> planes;  // far to near; planes[0] covers everything

    // The picture position on plane k of the point a view with coefficient c shows at X.
    double source_x(std::size_t k, double c, double X) const {
        const ScenePlane& p = planes[k];
        return (X - c * (p.depth - focus)) / (1.0 + c * p.slope);
    }
    double depth_at(std::size_t k, double x) const { return planes[k].depth + planes[k].slope * x; }
    // The plane a view with coefficient c sees at (X, Y).
    std::size_t seen(double c, double X, double Y) const {
        for (std::size_t k = planes.size(); k-- > 1;) {
            if (planes[k].inside(source_x(k, c, X), Y)) {
                return k;
            }
        }
        return 0;
    }

    Rgb colour_seen(double c, double X, double Y) const {
        const std::size_t k = seen(c, X, Y);
        return planes[k].colour(source_x(k, c, X), Y);
    }

    // The view with coefficient c, 8-bit RGB, 8 x 4 samples per pixel.
    Image view(double c) const {
        constexpr int kSx = 8;
        constexpr int kSy = 4;
        Image out(width, height, PixelFormat{ColorType::RGB, 8});
        for (std::size_t y = 0; y < height; ++y) {
            for (std::size_t x = 0; x < width; ++x) {
                Rgb sum{0, 0, 0};
                for (int j = 0; j < kSy; ++j) {
                    for (int i = 0; i < kSx; ++i) {
                        const double X = static_cast<double>(x) - 0.5 + (i + 0.5) / kSx;
                        const double Y = static_cast<double>(y) - 0.5 + (j + 0.5) / kSy;
                        const Rgb v = colour_seen(c, X, Y);
                        for (int ch = 0; ch < 3; ++ch) {
                            sum[static_cast<std::size_t>(ch)] += v[static_cast<std::size_t>(ch)];
                        }
                    }
                }
                for (std::size_t ch = 0; ch < 3; ++ch) {
                    const double v = std::round(sum[ch] / (kSx * kSy));
                    out.row(y)[x * 3 + ch] = static_cast<std::uint8_t>(std::clamp(v, 0.0, 255.0));
                }
            }
        }
        return out;
    }

    // The exact depth at the pixel centres of the view with coefficient c, 16-bit grey.
    Image depth_map(double c = 0.0) const {
        Image out(width, height, PixelFormat{ColorType::L, 16});
        for (std::size_t y = 0; y < height; ++y) {
            auto* row = reinterpret_cast<std::uint16_t*>(out.row(y));
            for (std::size_t x = 0; x < width; ++x) {
                const auto X = static_cast<double>(x);
                const std::size_t k = seen(c, X, static_cast<double>(y));
                const double d = depth_at(k, source_x(k, c, X));
                row[x] = static_cast<std::uint16_t>(std::lround(std::clamp(d, 0.0, 1.0) * 65535));
            }
        }
        return out;
    }

    // True where the view with coefficient c shows at the pixel centre a point that the
    // camera with coefficient `from` does not see (hidden there behind a nearer plane).
    std::vector<bool> unseen_from(double c, double from) const {
        std::vector<bool> mask(width * height, false);
        for (std::size_t y = 0; y < height; ++y) {
            for (std::size_t x = 0; x < width; ++x) {
                const auto X = static_cast<double>(x);
                const auto Y = static_cast<double>(y);
                const std::size_t k = seen(c, X, Y);
                const double xs = source_x(k, c, X);
                // Where that point is in the other camera, and what that camera sees there.
                const double Xf = xs + from * (depth_at(k, xs) - focus);
                mask[y * width + x] = seen(from, Xf, Y) != k;
            }
        }
        return mask;
    }

    // True within one pixel (the 3 x 3 neighbourhood) of a change of the plane seen by the
    // view with coefficient c: a band 3 pixels wide along every depth edge.
    std::vector<bool> edge_band(double c) const {
        std::vector<std::size_t> id(width * height);
        for (std::size_t y = 0; y < height; ++y) {
            for (std::size_t x = 0; x < width; ++x) {
                id[y * width + x] = seen(c, static_cast<double>(x), static_cast<double>(y));
            }
        }
        std::vector<bool> band(width * height, false);
        for (std::size_t y = 0; y < height; ++y) {
            for (std::size_t x = 0; x < width; ++x) {
                for (std::size_t v = y > 0 ? y - 1 : y; v <= std::min(height - 1, y + 1); ++v) {
                    for (std::size_t u = x > 0 ? x - 1 : x; u <= std::min(width - 1, x + 1); ++u) {
                        if (id[v * width + u] != id[y * width + x]) {
                            band[y * width + x] = true;
                        }
                    }
                }
            }
        }
        return band;
    }
};

// The sum of squared differences over the pixels of `mask` (all when empty) and their count.
struct SquaredError {
    double sum = 0.0;
    std::size_t samples = 0;

    void add(const Image& a, const Image& b, const std::vector<bool>& mask) {
        const int ch = a.format().channels();
        for (std::size_t y = 0; y < a.height(); ++y) {
            for (std::size_t x = 0; x < a.width(); ++x) {
                if (!mask.empty() && !mask[y * a.width() + x]) {
                    continue;
                }
                for (int c = 0; c < ch; ++c) {
                    const std::size_t i =
                        x * static_cast<std::size_t>(ch) + static_cast<std::size_t>(c);
                    const double d = static_cast<double>(a.row(y)[i]) - b.row(y)[i];
                    sum += d * d;
                    ++samples;
                }
            }
        }
    }
    double psnr() const {
        const double mse = samples == 0 ? 0.0 : sum / static_cast<double>(samples);
        return mse <= 0.0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
    }
};

// Masks combined: a and not b.
inline std::vector<bool> without(const std::vector<bool>& a, const std::vector<bool>& b) {
    std::vector<bool> out(a.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
        out[i] = a[i] && !b[i];
    }
    return out;
}

// A fine texture: a base colour with stripes of a few pixels' period in x and y.
inline std::function<Rgb(double, double)> fine_texture(Rgb base, double px, double py,
                                                       double amplitude) {
    return [=](double x, double y) {
        const double t =
            std::sin(6.2832 * x / px) * 0.6 + std::sin(6.2832 * (x + 0.7 * y) / py) * 0.4;
        const double u = std::cos(6.2832 * y / (py * 1.3));
        return Rgb{base[0] + amplitude * t, base[1] + amplitude * (0.5 * t + 0.5 * u),
                   base[2] - amplitude * t * u};
    };
}

// A random texture without a period (so that matching finds one answer): smooth noise on a
// lattice `cell` pixels apart, each colour channel its own, about +-amplitude round base.
inline std::function<Rgb(double, double)> noise_texture(Rgb base, double cell, double amplitude,
                                                        std::uint32_t seed) {
    const auto lattice = [seed](long i, long j, int c) {
        std::uint32_t h = seed * 0x9E3779B9u ^ static_cast<std::uint32_t>(i) * 0x85EBCA6Bu ^
                          static_cast<std::uint32_t>(j) * 0xC2B2AE35u ^
                          static_cast<std::uint32_t>(c) * 0x27D4EB2Fu;
        h ^= h >> 15;
        h *= 0x2C1B3C6Du;
        h ^= h >> 12;
        h *= 0x297A2D39u;
        h ^= h >> 15;
        return static_cast<double>(h & 0xFFFF) / 32767.5 - 1.0;
    };
    return [=](double x, double y) {
        const double u = x / cell;
        const double v = y / cell;
        const long i = static_cast<long>(std::floor(u));
        const long j = static_cast<long>(std::floor(v));
        const double fu = u - static_cast<double>(i);
        const double fv = v - static_cast<double>(j);
        const double su = fu * fu * (3 - 2 * fu);
        const double sv = fv * fv * (3 - 2 * fv);
        Rgb out{};
        for (int c = 0; c < 3; ++c) {
            const double a = lattice(i, j, c) + su * (lattice(i + 1, j, c) - lattice(i, j, c));
            const double b =
                lattice(i, j + 1, c) + su * (lattice(i + 1, j + 1, c) - lattice(i, j + 1, c));
            out[static_cast<std::size_t>(c)] =
                base[static_cast<std::size_t>(c)] + amplitude * (a + sv * (b - a));
        }
        return out;
    };
}

inline std::function<bool(double, double)> box(double x0, double x1, double y0, double y1) {
    return [=](double x, double y) { return x >= x0 && x < x1 && y >= y0 && y < y1; };
}

// The scenes the view maker's edges and holes are scored on, 128 x 40 pixels.
inline std::vector<std::pair<const char*, TrueScene>> true_scenes() {
    std::vector<std::pair<const char*, TrueScene>> scenes;
    const auto everywhere = [](double, double) { return true; };
    {
        TrueScene s{128, 40, 0.5, {}};
        s.planes.push_back({0.1, 0.0, everywhere, fine_texture({110, 120, 100}, 3.3, 4.7, 40)});
        s.planes.push_back(
            {0.5, 0.0, box(20.3, 70.6, 6.4, 30.2), fine_texture({180, 90, 60}, 2.7, 5.9, 35)});
        s.planes.push_back(
            {0.95, 0.0, box(55.5, 96.2, 14.7, 36.5), fine_texture({60, 80, 200}, 4.1, 3.1, 45)});
        scenes.emplace_back("layers", s);
    }
    {
        TrueScene s{128, 40, 0.5, {}};
        s.planes.push_back({0.05, 0.0, everywhere, fine_texture({90, 140, 90}, 2.9, 6.1, 40)});
        // Depth 0.3 at its left end to 0.9 at its right.
        s.planes.push_back({0.3 - 0.6 * 24.4 / 80.0, 0.6 / 80.0, box(24.4, 104.4, 8.5, 32.5),
                            fine_texture({200, 170, 80}, 3.6, 2.8, 40)});
        scenes.emplace_back("slanted plane", s);
    }
    {
        TrueScene s{128, 40, 0.5, {}};
        s.planes.push_back({0.1, 0.0, everywhere, fine_texture({100, 100, 140}, 3.1, 5.3, 40)});
        s.planes.push_back(
            {0.7, 0.0, box(63.1, 66.4, 0, 40), fine_texture({40, 200, 60}, 5, 7, 20)});
        s.planes.push_back(
            {0.9, 0.0, box(20.2, 21.7, 0, 40), fine_texture({230, 200, 60}, 5, 7, 20)});
        s.planes.push_back(
            {0.9, 0.0, box(40.6, 42.6, 3.2, 37), fine_texture({220, 60, 60}, 5, 7, 20)});
        // A stick leaning by 20 pixels over the height.
        s.planes.push_back({0.9, 0.0,
                            [](double x, double y) {
                                const double c = 90.3 + 0.5 * y;
                                return x >= c && x < c + 2.2;
                            },
                            fine_texture({240, 240, 240}, 5, 7, 10)});
        scenes.emplace_back("thin objects", s);
    }
    {
        // Vertical stripes behind a near disc and a leaning edge: a mirrored fill makes chevrons.
        TrueScene s{128, 40, 0.5, {}};
        s.planes.push_back({0.0, 0.0, everywhere, [](double x, double) {
                                const double t = std::sin(6.2832 * x / 4.3);
                                return Rgb{128 + 40 * t, 128 + 30 * t, 128 - 35 * t};
                            }});
        s.planes.push_back({0.8, 0.0, [](double x, double y) { return x > 80.0 + 0.6 * y; },
                            fine_texture({70, 200, 210}, 3.3, 5.1, 30)});
        s.planes.push_back({1.0, 0.0,
                            [](double x, double y) {
                                return (x - 40.2) * (x - 40.2) + (y - 20.1) * (y - 20.1) <
                                       15.3 * 15.3;
                            },
                            fine_texture({200, 60, 160}, 3.9, 4.4, 30)});
        scenes.emplace_back("slanted silhouettes", s);
    }
    return scenes;
}

}  // namespace trelmo::test
