// The workshop window's live wobble preview: the time of one update (every view of the
// reduced copy made again after a change of the count, the focus or the budget) for a copy
// 1000 pixels wide, and the time to read and reduce the picture and its depth map once.
//
//   trelmo-workshop-bench [--cores LIST] [--work DIR]      (LIST like 8,2; default 8,2)
//
// The input is like a user's: a 6000 x 4000 RGB photograph-like picture (smooth shapes under
// noise texture) and a 16-bit depth map with a smooth ground, near shapes with sharp edges and
// fine depth noise, written once as TIFF into the work folder. Each core count runs in a
// process of its own under taskset, so the worker pool sees only those cores. Beside it: vips
// making the same number of bicubic shifts of the same copy (one `vips affine` per view, the
// same cores), which includes each process's start.
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "base/parallel.h"
#include "imaging/codecs/codec.h"
#include "views/wobble_preview.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr std::size_t kWidth = 6000;
constexpr std::size_t kHeight = 4000;
const trelmo::PixelFormat kRGB8{trelmo::ColorType::RGB, 8};
const trelmo::PixelFormat kGrey16{trelmo::ColorType::L, 16};

double ms_since(Clock::time_point t) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

std::string quoted(const std::string& s) {
    return "'" + s + "'";
}

// A picture of large smooth shapes and texture, and a depth map with a ground that rises
// towards the bottom, three near discs with sharp edges and a little depth noise.
void make_input(const fs::path& work) {
    const fs::path picture = work / "photo.tif";
    const fs::path depth = work / "depth.tif";
    if (fs::exists(picture) && fs::exists(depth)) {
        return;
    }
    fs::create_directories(work);
    trelmo::Image pic(kWidth, kHeight, kRGB8);
    trelmo::Image map(kWidth, kHeight, kGrey16);
    const double discs[3][3] = {{1500, 2500, 700}, {3200, 1800, 900}, {4800, 2800, 600}};
    trelmo::parallel_rows(kHeight, 64, [&](std::size_t y0, std::size_t y1) {
        std::mt19937 noise(static_cast<unsigned>(y0 + 1));
        for (std::size_t y = y0; y < y1; ++y) {
            std::uint8_t* p = pic.row(y);
            auto* d = reinterpret_cast<std::uint16_t*>(map.row(y));
            for (std::size_t x = 0; x < kWidth; ++x) {
                double depth_value = 0.2 + 0.4 * static_cast<double>(y) / kHeight;
                int disc = -1;
                for (int k = 0; k < 3; ++k) {
                    const double dx = static_cast<double>(x) - discs[k][0];
                    const double dy = static_cast<double>(y) - discs[k][1];
                    if (dx * dx + dy * dy < discs[k][2] * discs[k][2]) {
                        disc = k;
                        depth_value = 0.7 + 0.1 * k;
                    }
                }
                const int grain = static_cast<int>(noise() % 50) - 25;
                const int base_r =
                    disc < 0 ? 90 + static_cast<int>(60 * std::sin(x * 0.002)) : 180 - 40 * disc;
                const int base_g =
                    disc < 0 ? 110 + static_cast<int>(50 * std::cos(y * 0.003)) : 60 + 50 * disc;
                const int base_b = disc < 0 ? 140 : 40 + 30 * disc;
                p[3 * x] = static_cast<std::uint8_t>(std::clamp(base_r + grain, 0, 255));
                p[3 * x + 1] = static_cast<std::uint8_t>(std::clamp(base_g + grain, 0, 255));
                p[3 * x + 2] = static_cast<std::uint8_t>(std::clamp(base_b + grain, 0, 255));
                const double jitter = (static_cast<double>(noise() % 1000) - 500.0) * 1e-6;
                d[x] = static_cast<std::uint16_t>(
                    std::clamp(std::lround((depth_value + jitter) * 65535.0), 0L, 65535L));
            }
        }
    });
    trelmo::write_image(picture.string(), pic, trelmo::WriteOptions{});
    trelmo::write_image(depth.string(), map, trelmo::WriteOptions{});
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// One core count, in this process (under taskset).
int child(const fs::path& work, int cores) {
    const Clock::time_point read_start = Clock::now();
    const trelmo::WobbleScene scene =
        trelmo::reduce_scene((work / "photo.tif").string(), (work / "depth.tif").string(), false,
                             trelmo::kWobbleWidth, trelmo::ViewMessages{});
    const double read_ms = ms_since(read_start);
    std::printf("cores %d (workers %zu): copy %zu x %zu, read and reduced once in %.0f ms\n", cores,
                trelmo::worker_count(), scene.width(), scene.height(), read_ms);

    for (const std::size_t views : {12UL, 24UL, 48UL}) {
        trelmo::ViewShift shift;
        shift.views = views;
        shift.parallax = 0.03 * kWidth;  // trelmo-views' default: 3 % of the width
        shift.focus = 0.5;
        std::vector<double> times;
        const int runs = views == 12 ? 15 : 7;
        for (int r = 0; r < runs; ++r) {
            shift.focus = 0.4 + 0.01 * r;  // every update a new focus, as a user's drag
            const Clock::time_point t = Clock::now();
            const std::vector<trelmo::Image> frames = trelmo::wobble_views(scene, shift);
            times.push_back(ms_since(t));
        }
        std::printf(
            "  update, %2zu views: median %.1f ms, slowest %.1f ms (bar: 300 ms on 2 "
            "cores)\n",
            views, median(times), *std::max_element(times.begin(), times.end()));
    }

    // vips: the same count of bicubic shifts of the same copy, one process per view.
    const fs::path copy = work / ("copy-" + std::to_string(cores) + ".v");
    trelmo::write_image((work / "copy.tif").string(), scene.picture, trelmo::WriteOptions{});
    const std::string vips = "vips --vips-concurrency=" + std::to_string(cores) + " ";
    if (std::system((vips + "copy " + quoted((work / "copy.tif").string()) + " " +
                     quoted(copy.string()) + " > /dev/null 2>&1")
                        .c_str()) == 0) {
        const Clock::time_point t = Clock::now();
        for (int v = 0; v < 12; ++v) {
            const double dx = (0.5 - v / 11.0) * 0.03 * kWidth * scene.scale() * 0.5;
            std::ostringstream cmd;
            cmd << vips << "affine " << quoted(copy.string()) << " "
                << quoted((work / ("shift-" + std::to_string(v) + ".v")).string())
                << " \"1 0 0 1\" --odx " << dx << " --interpolate bicubic > /dev/null 2>&1";
            if (std::system(cmd.str().c_str()) != 0) {
                std::printf("  vips affine failed\n");
                break;
            }
        }
        std::printf("  vips, 12 bicubic shifts of the copy (with 12 process starts): %.1f ms\n",
                    ms_since(t));
    } else {
        std::printf("  vips not found: no comparison\n");
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("  peak memory %.0f MB\n", static_cast<double>(usage.ru_maxrss) / 1024.0);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<int> cores = {8, 2};
    fs::path work = fs::temp_directory_path() / "trelmo-workshop-bench";
    int child_cores = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--cores" && i + 1 < argc) {
            cores.clear();
            std::stringstream list(argv[++i]);
            std::string n;
            while (std::getline(list, n, ',')) {
                cores.push_back(std::max(1, std::atoi(n.c_str())));
            }
        } else if (a == "--work" && i + 1 < argc) {
            work = argv[++i];
        } else if (a == "--child" && i + 1 < argc) {
            child_cores = std::atoi(argv[++i]);
        } else {
            std::fprintf(stderr, "usage: trelmo-workshop-bench [--cores LIST] [--work DIR]\n");
            return 2;
        }
    }
    if (child_cores > 0) {
        return child(work, child_cores);
    }
    make_input(work);
    std::printf("input: %zu x %zu RGB picture, 16-bit depth map (TIFF) in %s\n", kWidth, kHeight,
                work.string().c_str());
    std::fflush(stdout);
    for (const int n : cores) {
        const std::string cmd = "taskset -c " +
                                std::string(n == 1 ? "0" : "0-" + std::to_string(n - 1)) + " " +
                                quoted(fs::canonical("/proc/self/exe").string()) + " --child " +
                                std::to_string(n) + " --work " + quoted(work.string());
        if (std::system(cmd.c_str()) != 0) {
            std::fprintf(stderr, "the run on %d cores failed\n", n);
            return 1;
        }
    }
    return 0;
}
