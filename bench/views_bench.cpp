// The view maker's benchmark: 12 views of a 6000 x 4000 RGB picture with a 16-bit depth map,
// TIFF out, made by trelmo-views on 8 cores and on 2 (taskset), beside vips doing the same
// amount of resampling and saving: one `vips affine` shift (bicubic) and TIFF save per view,
// on the same cores, run the way that is fastest for vips (the 12 at once, or one after the
// other with vips's own threads). The picture has photographic detail (noise texture over
// shapes and shading); the depth map holds a slanted ground, balls and boxes.
//
// trelmo-views writes every view safely (flushed to disk before it is renamed); vips does not
// flush, so its time is given as it is and with a `sync` of its files after it.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "imaging/codecs/codec.h"
#include "imaging/image.h"
#include "views/view_shift.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr std::size_t kWidth = 6000;
constexpr std::size_t kHeight = 4000;
constexpr std::size_t kViews = 12;
constexpr double kParallax = 120.0;
constexpr double kViewsBar = 1.5;         // trelmo-views / vips
constexpr double kMemoryBarMiB = 1536.0;  // peak resident memory of trelmo-views

struct ProcessRun {
    int status = -1;
    double seconds = 0.0;
    double peak_mib = 0.0;
};

ProcessRun run_process(const std::string& command) {
    std::fflush(stdout);
    const auto t = Clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int st = 0;
    struct rusage ru {};
    wait4(pid, &st, 0, &ru);
    ProcessRun r;
    r.seconds = std::chrono::duration<double>(Clock::now() - t).count();
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    r.peak_mib = static_cast<double>(ru.ru_maxrss) / 1024.0;
    return r;
}

std::string quoted(const std::string& s) {
    return "'" + s + "'";
}
std::string cpus(int cores) {
    return "0-" + std::to_string(cores - 1);
}

// The picture: shaded shapes with per-pixel grain, like a photograph's detail.
void make_picture(const std::string& path) {
    trelmo::Image im(kWidth, kHeight, trelmo::PixelFormat{trelmo::ColorType::RGB, 8});
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> grain(-28, 28);
    for (std::size_t y = 0; y < kHeight; ++y) {
        std::uint8_t* row = im.row(y);
        for (std::size_t x = 0; x < kWidth; ++x) {
            const double fx = static_cast<double>(x) / 173.0;
            const double fy = static_cast<double>(y) / 131.0;
            const double base[3] = {120 + 60 * std::sin(fx) * std::cos(fy * 0.7),
                                    110 + 50 * std::sin(fx * 0.37 + fy),
                                    100 + 70 * std::cos(fx * 0.21 - fy * 0.5)};
            for (int c = 0; c < 3; ++c) {
                const int v = static_cast<int>(base[c]) + grain(rng);
                row[x * 3 + static_cast<std::size_t>(c)] =
                    static_cast<std::uint8_t>(std::clamp(v, 0, 255));
            }
        }
    }
    trelmo::write_image(path, im, trelmo::WriteOptions{});
}

// The depth map: a ground rising towards the viewer, balls and boxes standing on it.
void make_depth(const std::string& path) {
    trelmo::Image im(kWidth, kHeight, trelmo::PixelFormat{trelmo::ColorType::L, 16});
    struct Ball {
        double x, y, r, d;
    };
    const Ball balls[] = {{1200, 1800, 700, 0.7},
                          {3300, 2300, 900, 0.85},
                          {5000, 1500, 500, 0.6},
                          {2200, 3300, 400, 0.95}};
    for (std::size_t y = 0; y < kHeight; ++y) {
        auto* row = reinterpret_cast<std::uint16_t*>(im.row(y));
        for (std::size_t x = 0; x < kWidth; ++x) {
            double d = 0.1 + 0.4 * static_cast<double>(y) / kHeight;
            if (x > 4200 && x < 5600 && y > 2400 && y < 3800) {
                d = 0.75 - 0.1 * static_cast<double>(x - 4200) / 1400.0;  // a slanted box
            }
            for (const Ball& b : balls) {
                const double dx = (static_cast<double>(x) - b.x) / b.r;
                const double dy = (static_cast<double>(y) - b.y) / b.r;
                const double q = dx * dx + dy * dy;
                if (q < 1.0) {
                    d = std::max(d, b.d - 0.2 + 0.2 * std::sqrt(1.0 - q));
                }
            }
            row[x] = static_cast<std::uint16_t>(std::lround(d * 65535.0));
        }
    }
    trelmo::write_image(path, im, trelmo::WriteOptions{});
}

double best_of(int runs, const std::string& command, const std::string& before,
               double* peak = nullptr) {
    double best = 1e30;
    for (int i = 0; i < runs; ++i) {
        run_process(before);
        const ProcessRun r = run_process(command);
        if (r.status != 0) {
            std::printf("  failed: %s\n", command.c_str());
            return -1.0;
        }
        best = std::min(best, r.seconds);
        if (peak != nullptr) {
            *peak = std::max(*peak, r.peak_mib);
        }
    }
    return best;
}

struct Bars {
    int failed = 0;
    void check(const char* what, double value, double bar, const char* unit) {
        const bool ok = value <= bar;
        failed += ok ? 0 : 1;
        std::printf("  %-44s %8.2f%s (bar %.2f%s) %s\n", what, value, unit, bar, unit,
                    ok ? "ok" : "NOT MET");
    }
};

}  // namespace

int main(int argc, char** argv) {
    const fs::path work = argc > 1 ? fs::path(argv[1]) : fs::current_path() / "views-bench";
    fs::create_directories(work);
    const std::string picture = (work / "picture.tif").string();
    const std::string depth = (work / "depth.tif").string();
    if (!fs::exists(picture) || !fs::exists(depth)) {
        std::printf("making the %zu x %zu picture and its 16-bit depth map in %s\n", kWidth,
                    kHeight, work.c_str());
        make_picture(picture);
        make_depth(depth);
    }
    const bool have_vips = run_process("command -v vips >/dev/null 2>&1").status == 0;
    const long online = sysconf(_SC_NPROCESSORS_ONLN);
    trelmo::ViewShift shift;
    shift.views = kViews;
    shift.parallax = kParallax;
    shift.focus = 0.5;
    const std::string out = (work / "views").string();
    const std::string clean = "rm -rf " + quoted(out) + " " + quoted((work / "vips").string()) +
                              " && mkdir " + quoted((work / "vips").string());
    Bars bars;
    std::printf("trelmo-views: %zu views of %zu x %zu RGB, 16-bit depth map, TIFF out, PX %.0f\n",
                kViews, kWidth, kHeight, kParallax);
    for (const int cores : {8, 2}) {
        if (cores > online) {
            continue;
        }
        std::printf("\n== %d cores (taskset -c %s)\n", cores, cpus(cores).c_str());
        double peak = 0.0;
        const double ours =
            best_of(2,
                    "taskset -c " + cpus(cores) + " " + quoted(TRELMO_VIEWS_EXE) +
                        " --quiet --views 12 --parallax 120 --format tif --depth " + quoted(depth) +
                        " " + quoted(picture) + " " + quoted(out) + " >/dev/null",
                    clean, &peak);
        std::printf("  trelmo-views                                 %8.3f s, peak %.0f MiB\n", ours,
                    peak);
        bars.check("trelmo-views peak memory", peak, kMemoryBarMiB, " MiB");
        if (!have_vips || ours < 0) {
            continue;
        }
        // One fractional shift per view (the views' shift at depth 0.8).
        std::string together = "taskset -c " + cpus(cores) + " sh -c '";
        std::string one_by_one = "taskset -c " + cpus(cores) + " sh -c '";
        std::string files;
        for (std::size_t i = 1; i <= kViews; ++i) {
            char idx[32];
            std::snprintf(idx, sizeof idx, "%.4f", -shift.shift(i, 0.8));
            const std::string file = (work / "vips" / (std::to_string(i) + ".tif")).string();
            const std::string cmd = "vips affine " + picture + " " + file +
                                    " \"1 0 0 1\" --interpolate bicubic --idx " + idx +
                                    " --oarea \"0 0 " + std::to_string(kWidth) + " " +
                                    std::to_string(kHeight) + "\"";
            together += cmd + " --vips-concurrency=1 & ";
            one_by_one += cmd + " --vips-concurrency=" + std::to_string(cores) + "; ";
            files += " " + file;
        }
        together += "wait'";
        one_by_one += "true'";
        const double t_all = best_of(2, together, clean);
        const double t_seq = best_of(2, one_by_one, clean);
        const double vips = std::min(t_all, t_seq);
        const double sync_t = best_of(1, together + " && sync" + files, clean);
        std::printf("  vips, the 12 at once (1 thread each)         %8.3f s\n", t_all);
        std::printf("  vips, one after the other (%d threads)        %8.3f s\n", cores, t_seq);
        std::printf("  vips, the 12 at once, then sync of its files %8.3f s\n", sync_t);
        bars.check("trelmo-views / fastest vips", ours / vips, kViewsBar, "x");
        std::printf("  trelmo-views / vips with sync                %8.2fx\n", ours / sync_t);
    }
    run_process(clean);
    return bars.failed == 0 ? 0 : 1;
}
