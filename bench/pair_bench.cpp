// The stereo pair's views, timed: a 2 x 12-megapixel pair (4240 x 2832, camera JPEGs) to 12
// views, the alignment, the disparity estimate and the views timed apart; and beside it, as
// the anchor, OpenCV's semi-global matching alone with the same settings on the same pair
// (one way, on the full-size luma, the search as wide as ours reaches; and on the copy our
// estimate matches). Run by bench/pair_bench.sh under taskset on 8 and 2 cores, which also
// reads each run's peak memory.
//   trelmo-pair-bench make DIR     writes DIR/left.jpg and DIR/right.jpg
//   trelmo-pair-bench run DIR      DIR/views/1.tif ... 12.tif, the times of the three steps
//   trelmo-pair-bench sgbm DIR     the anchor's times
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <opencv2/calib3d.hpp>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <string>
#include <vector>

#include "align/align.h"
#include "disparity/stereo_disparity.h"
#include "imaging/codecs/codec.h"
#include "imaging/image_ops.h"
#include "views/pair_views.h"

namespace {

using namespace trelmo;
using Clock = std::chrono::steady_clock;

constexpr std::size_t kWidth = 4240;
constexpr std::size_t kHeight = 2832;
constexpr double kBaseline = 120.0;  // disparity per unit of depth, pixels

double seconds_since(Clock::time_point t) {
    return std::chrono::duration<double>(Clock::now() - t).count();
}

// Smooth value noise, one sample per pixel: a photograph's detail at every scale of a few
// pixels, without a period.
double noise(double x, double y, double cell, std::uint32_t seed) {
    const auto h = [seed](long i, long j) {
        std::uint32_t v = seed * 0x9E3779B9u ^ static_cast<std::uint32_t>(i) * 0x85EBCA6Bu ^
                          static_cast<std::uint32_t>(j) * 0xC2B2AE35u;
        v ^= v >> 15;
        v *= 0x2C1B3C6Du;
        v ^= v >> 12;
        return static_cast<double>(v & 0xFFFF) / 65535.0;
    };
    const double u = x / cell;
    const double v = y / cell;
    const long i = static_cast<long>(std::floor(u));
    const long j = static_cast<long>(std::floor(v));
    const double fu = u - static_cast<double>(i);
    const double fv = v - static_cast<double>(j);
    const double a = h(i, j) + fu * (h(i + 1, j) - h(i, j));
    const double b = h(i, j + 1) + fu * (h(i + 1, j + 1) - h(i, j + 1));
    return a + fv * (b - a);
}

// A far wall, a slanted plane and two near boxes, seen with coefficient c (the view shows a
// point of depth d at x + c (d - 0.4)).
Image render(double c) {
    Image im(kWidth, kHeight, PixelFormat{ColorType::RGB, 8});
    for (std::size_t y = 0; y < kHeight; ++y) {
        std::uint8_t* row = im.row(y);
        const auto Y = static_cast<double>(y);
        for (std::size_t x = 0; x < kWidth; ++x) {
            const auto X = static_cast<double>(x);
            double base[3] = {120, 120, 110};
            double sx = X - c * (0.1 - 0.4);
            std::uint32_t seed = 1;
            for (const double left : {1200.0, 2600.0}) {
                const double bx = X - c * (0.9 - 0.4);
                if (bx >= left && bx < left + 700.0 && Y > 900 && Y < 2000) {
                    sx = bx;
                    seed = 2 + static_cast<std::uint32_t>(left);
                    base[0] = 90;
                    base[1] = 80;
                    base[2] = 170;
                }
            }
            for (int k = 0; k < 3; ++k) {
                const double n =
                    noise(sx, Y, 3.0, seed + static_cast<std::uint32_t>(k)) +
                    0.5 * noise(sx, Y, 17.0, seed + 7u + static_cast<std::uint32_t>(k));
                row[x * 3 + static_cast<std::size_t>(k)] =
                    static_cast<std::uint8_t>(std::clamp(base[k] + 90.0 * (n - 0.75), 0.0, 255.0));
            }
        }
    }
    return im;
}

int make(const std::string& dir) {
    std::filesystem::create_directories(dir);
    WriteOptions w;
    write_image(dir + "/left.jpg", render(kBaseline / 2), w);
    write_image(dir + "/right.jpg", render(-kBaseline / 2), w);
    return 0;
}

int run(const std::string& dir) {
    Clock::time_point t = Clock::now();
    DecodedImage left = read_image(dir + "/left.jpg");
    DecodedImage right = read_image(dir + "/right.jpg");
    const double read = seconds_since(t);
    t = Clock::now();
    std::vector<align::AlignFrame> frames;
    frames.push_back(align::prepare_frame(left.image, "left.jpg"));
    frames.push_back(align::prepare_frame(right.image, "right.jpg"));
    align::AlignSettings s;
    s.reference = 0;
    const align::AlignReport report = align::align_frames(frames, s);
    frames.clear();
    const Image l = align::apply_alignment(left.image, report, 0);
    left.image = Image();
    const Image r = align::apply_alignment(right.image, report, 1);
    right.image = Image();
    const double aligning = seconds_since(t);
    t = Clock::now();
    const StereoDisparity d = estimate_disparity(l, r, {});
    const double disparity = seconds_since(t);
    t = Clock::now();
    std::filesystem::remove_all(dir + "/views");
    std::filesystem::create_directories(dir + "/views");
    PairViewsJob job;
    job.left = &l;
    job.right = &r;
    job.left_disparity = d.left.values.data();
    job.right_disparity = d.right.values.data();
    for (int i = 1; i <= 12; ++i) {
        job.outputs.push_back(dir + "/views/" + std::to_string(i) + ".tif");
    }
    make_pair_views(job);
    const double views = seconds_since(t);
    std::printf(
        "reading %.2f s, alignment %.2f s, disparity %.2f s (search %d px, %.0f %% kept, "
        "%.1f to %.1f px), views %.2f s; total %.2f s\n",
        read, aligning, disparity, d.max_disparity, 100.0 * d.reliable_share, d.farthest, d.nearest,
        views, read + aligning + disparity + views);
    return 0;
}

double sgbm_once(const cv::Mat& a, const cv::Mat& b, int reach) {
    const int count = ((2 * reach + 1 + 15) / 16) * 16;
    auto sgbm = cv::StereoSGBM::create(-reach, count, 3, 8 * 9, 32 * 9, -1, 63, 10, 100, 2,
                                       cv::StereoSGBM::MODE_SGBM_3WAY);
    cv::Mat out;
    const Clock::time_point t = Clock::now();
    sgbm->compute(a, b, out);
    return seconds_since(t);
}

cv::Mat luma(const Image& im) {
    cv::Mat m(static_cast<int>(im.height()), static_cast<int>(im.width()), CV_8UC1);
    for (std::size_t y = 0; y < im.height(); ++y) {
        convert_row(im.row(y), im.format(), m.ptr(static_cast<int>(y)),
                    PixelFormat{ColorType::L, 8}, im.width());
    }
    return m;
}

int sgbm(const std::string& dir, bool reduced) {
    cv::Mat a = luma(read_image(dir + "/left.jpg").image);
    cv::Mat b = luma(read_image(dir + "/right.jpg").image);
    int reach = default_max_disparity(kWidth);
    if (reduced) {
        const double k = static_cast<double>(kEstimateWidth) / static_cast<double>(kWidth);
        cv::resize(a, a, cv::Size(), k, k, cv::INTER_AREA);
        cv::resize(b, b, cv::Size(), k, k, cv::INTER_AREA);
        reach = static_cast<int>(std::ceil(reach * k));
    }
    const double s = sgbm_once(a, b, reach);
    std::printf("OpenCV SGBM alone, one way, %d x %d, reach %d px: %.2f s\n", a.cols, a.rows, reach,
                s);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: trelmo-pair-bench make|run|sgbm|sgbm-reduced DIR\n");
        return 2;
    }
    const std::string mode = argv[1];
    if (mode == "make") {
        return make(argv[2]);
    }
    if (mode == "run") {
        return run(argv[2]);
    }
    if (mode == "sgbm" || mode == "sgbm-reduced") {
        return sgbm(argv[2], mode == "sgbm-reduced");
    }
    return 2;
}
