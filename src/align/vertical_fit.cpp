// RANSAC and least squares for the vertical similarity, and the keystone left over.
#include "align/vertical_fit.h"

#include <cmath>
#include <opencv2/core.hpp>
#include <random>

namespace trelmo::align {

namespace {

constexpr int kIterations = 600;
constexpr double kInlierPixels = 0.8;

// Least squares of y0 = a x1 + b y1 + t over `use`, in coordinates centred on (cx, cy);
// false when they are degenerate.
bool solve(const std::vector<Match>& m, const std::vector<std::size_t>& use, double cx, double cy,
           double& a, double& b, double& t) {
    cv::Matx33d ata = cv::Matx33d::zeros();
    cv::Vec3d atb(0, 0, 0);
    for (std::size_t i : use) {
        const cv::Vec3d row(m[i].x1 - cx, m[i].y1 - cy, 1.0);
        ata += row * row.t();
        atb += row * (m[i].y0 - cy);
    }
    cv::Vec3d p;
    if (!cv::solve(ata, atb, p, cv::DECOMP_LU)) {
        return false;
    }
    // Back to plain coordinates: y0 - cy = a (x - cx) + b (y - cy) + p2.
    a = p[0];
    b = p[1];
    t = p[2] + cy - a * cx - b * cy;
    return std::isfinite(a) && std::isfinite(b) && std::isfinite(t);
}

// The x·y term of a keystone, in units of the half width and half height.
double keystone_term(const Match& m, double cx, double cy) {
    return (m.x1 - cx) / std::max(1.0, cx) * (m.y1 - cy) / std::max(1.0, cy);
}

// The similarity with a keystone term, y0 = a x1 + b y1 + t + k·x·y, fitted over `use`;
// returns the inliers of that model. Its matches at the corners, which a similarity alone
// leaves far off, are inliers of it, so the keystone is measured over the whole frame.
std::vector<std::size_t> keystone_inliers(const std::vector<Match>& m, std::vector<std::size_t> use,
                                          double cx, double cy, double limit, double& k) {
    k = 0.0;
    for (int round = 0; round < 4; ++round) {
        cv::Matx44d ata = cv::Matx44d::zeros();
        cv::Vec4d atb(0, 0, 0, 0);
        for (std::size_t i : use) {
            const cv::Vec4d row(m[i].x1 - cx, m[i].y1 - cy, 1.0, keystone_term(m[i], cx, cy));
            ata += row * row.t();
            atb += row * (m[i].y0 - cy);
        }
        cv::Vec4d p;
        if (!cv::solve(ata, atb, p, cv::DECOMP_LU)) {
            return use;
        }
        k = p[3];
        std::vector<std::size_t> in;
        for (std::size_t i = 0; i < m.size(); ++i) {
            const double model = p[0] * (m[i].x1 - cx) + p[1] * (m[i].y1 - cy) + p[2] +
                                 p[3] * keystone_term(m[i], cx, cy) + cy;
            if (std::abs(m[i].y0 - model) <= limit) {
                in.push_back(i);
            }
        }
        if (in.size() < 4 || in == use) {
            break;
        }
        use = std::move(in);
    }
    return use;
}

double error_of(const Match& m, double a, double b, double t) {
    return m.y0 - (a * m.x1 + b * m.y1 + t);
}

std::vector<std::size_t> inliers_of(const std::vector<Match>& m, double a, double b, double t,
                                    double limit) {
    std::vector<std::size_t> in;
    for (std::size_t i = 0; i < m.size(); ++i) {
        if (std::abs(error_of(m[i], a, b, t)) <= limit) {
            in.push_back(i);
        }
    }
    return in;
}

}  // namespace

VerticalFit fit_vertical(const std::vector<Match>& matches, std::size_t width, std::size_t height) {
    VerticalFit fit;
    if (matches.size() < 3) {
        return fit;
    }
    const double cx = 0.5 * static_cast<double>(width - 1);
    const double cy = 0.5 * static_cast<double>(height - 1);
    std::mt19937 random(12345);  // the same frames give the same fit
    std::uniform_int_distribution<std::size_t> pick(0, matches.size() - 1);
    std::vector<std::size_t> best;
    for (int i = 0; i < kIterations; ++i) {
        std::vector<std::size_t> sample{pick(random), pick(random), pick(random)};
        if (sample[0] == sample[1] || sample[1] == sample[2] || sample[0] == sample[2]) {
            continue;
        }
        double a = 0, b = 1, t = 0;
        if (!solve(matches, sample, cx, cy, a, b, t)) {
            continue;
        }
        std::vector<std::size_t> in = inliers_of(matches, a, b, t, kInlierPixels);
        if (in.size() > best.size()) {
            best = std::move(in);
        }
    }
    if (best.size() < 3 || !solve(matches, best, cx, cy, fit.a, fit.b, fit.t)) {
        return fit;
    }
    // Once more over the inliers of the least-squares fit.
    fit.inliers = inliers_of(matches, fit.a, fit.b, fit.t, kInlierPixels);
    if (fit.inliers.size() < 3 || !solve(matches, fit.inliers, cx, cy, fit.a, fit.b, fit.t)) {
        fit.inliers.clear();
        return fit;
    }
    // A keystone that the similarity leaves: measured, and the similarity fitted again over
    // the matches of the whole frame, whose residual then shows what alignment leaves.
    double k = 0.0;
    std::vector<std::size_t> wide =
        keystone_inliers(matches, fit.inliers, cx, cy, kInlierPixels, k);
    if (wide.size() >= fit.inliers.size() && solve(matches, wide, cx, cy, fit.a, fit.b, fit.t)) {
        fit.inliers = std::move(wide);
    } else {
        (void)solve(matches, fit.inliers, cx, cy, fit.a, fit.b, fit.t);
    }
    fit.keystone = std::abs(k);
    double sum2 = 0.0;
    for (std::size_t i : fit.inliers) {
        const double e = error_of(matches[i], fit.a, fit.b, fit.t);
        sum2 += e * e;
    }
    fit.residual = std::sqrt(sum2 / static_cast<double>(fit.inliers.size()));
    return fit;
}

}  // namespace trelmo::align
