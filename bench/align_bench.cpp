// make bench-align: trelmo-align on 12 frames of 6000 x 4000 RGB (a rendered rail shoot, each
// frame disturbed by a rig's rotation, scale, shift and gain, saved as TIFF) on 8 and 2 cores,
// beside vips doing the same 12 affine warps (bicubic, the transforms trelmo-align found) and
// TIFF saves, in one run. For trelmo-align: the whole run of the program (wall time, peak
// memory) and, in a process of its own on the same cores, the time of the estimate (reading
// the frames and making their luma copies, then the alignment) apart from that of the warps
// (reading each frame again, warping and writing it).
//
//   trelmo-align-bench WORKDIR              the whole comparison
//   trelmo-align-bench --phases WORKDIR     the phases alone (run by the above under taskset)
//   trelmo-align-bench --frames WORKDIR     only the frames
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "align/align.h"
#include "base/parallel.h"
#include "imaging/codecs/codec.h"
#include "support/camera_scene.h"

namespace {

namespace fs = std::filesystem;
using trelmo::test::CameraScene;
using trelmo::test::RigDisturbance;

constexpr std::size_t kWidth = 6000, kHeight = 4000, kFrames = 12;
constexpr double kDetail = 4.0;

double seconds_since(std::chrono::steady_clock::time_point t) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

RigDisturbance disturbance(std::size_t k) {
    const double s = std::sin(1.7 * static_cast<double>(k) + 0.3);
    const double c = std::cos(2.3 * static_cast<double>(k) + 0.1);
    if (k == (kFrames + 1) / 2 - 1) {
        return {};
    }
    return {1.4 * s,
            1.0 + 0.018 * c,
            6.0 * c,
            10.0 * s,
            {1.0 + 0.15 * c, 1.0 + 0.1 * s, 1.0 - 0.12 * c}};
}

std::string frame_path(const std::string& dir, std::size_t k) {
    char name[32];
    std::snprintf(name, sizeof name, "/frames/DSC_%04zu.tif", k + 1);
    return dir + name;
}

// The shoot, rendered in parallel rows (once; kept for later runs).
void make_frames(const std::string& dir) {
    fs::create_directories(dir + "/frames");
    const CameraScene scene(kWidth, kHeight, kFrames, (kFrames + 1) / 2 - 1, kDetail);
    for (std::size_t k = 0; k < kFrames; ++k) {
        if (fs::exists(frame_path(dir, k))) {
            continue;
        }
        const RigDisturbance d = disturbance(k);
        trelmo::Image img(kWidth, kHeight, trelmo::PixelFormat{trelmo::ColorType::RGB, 8});
        trelmo::parallel_rows(kHeight, 16, [&](std::size_t y0, std::size_t y1) {
            for (std::size_t y = y0; y < y1; ++y) {
                for (std::size_t x = 0; x < kWidth; ++x) {
                    const auto [vx, vy] = scene.to_view(d, double(x), double(y));
                    const auto c = scene.raw_colour(k, vx, vy);
                    for (int ch = 0; ch < 3; ++ch) {
                        const double lin = CameraScene::srgb_linear(c[ch]) * d.gain[ch];
                        img.row(y)[3 * x + ch] = static_cast<std::uint8_t>(std::lround(
                            std::clamp(CameraScene::srgb_encoded(lin), 0.0, 1.0) * 255));
                    }
                }
            }
        });
        trelmo::write_image(frame_path(dir, k), img, trelmo::WriteOptions{});
        std::printf("  made %s\n", frame_path(dir, k).c_str());
        std::fflush(stdout);
    }
}

std::string key_argument() {
    // The key plane's centre of the scene (see CameraScene::key_x).
    return std::to_string(static_cast<int>(0.58 * kWidth)) + "," +
           std::to_string(static_cast<int>(0.5 * kHeight));
}

// The phases in this process: prints "estimate S warp S" and writes the transforms for vips.
int run_phases(const std::string& dir) {
    const auto t0 = std::chrono::steady_clock::now();
    std::vector<trelmo::align::AlignFrame> frames(kFrames);
    // As trelmo-align reads them: at most four originals at once.
    trelmo::ordered_pipeline(
        kFrames, std::min<std::size_t>(4, trelmo::worker_count()),
        [&](std::size_t k, std::size_t) {
            const trelmo::DecodedImage d = trelmo::read_image(frame_path(dir, k));
            frames[k] = trelmo::align::prepare_frame(d.image, frame_path(dir, k));
        },
        [](std::size_t, std::size_t) {});
    const double load = seconds_since(t0);
    trelmo::align::AlignSettings settings;
    settings.has_key = true;
    settings.key_x = 0.58 * kWidth;
    settings.key_y = 0.5 * kHeight;
    const auto t1 = std::chrono::steady_clock::now();
    const trelmo::align::AlignReport report = trelmo::align::align_frames(frames, settings);
    const double estimate = seconds_since(t1);
    const auto t2 = std::chrono::steady_clock::now();
    fs::create_directories(dir + "/phases");
    trelmo::ordered_pipeline(
        kFrames, 3,
        [&](std::size_t k, std::size_t) {
            const trelmo::DecodedImage d = trelmo::read_image(frame_path(dir, k));
            const trelmo::Image out = trelmo::align::apply_alignment(d.image, report, k);
            trelmo::write_image(dir + "/phases/" + std::to_string(k + 1) + ".tif", out,
                                trelmo::WriteOptions{});
        },
        [](std::size_t, std::size_t) {});
    const double warp = seconds_since(t2);
    // For vips: the forward map of every frame (frame pixel to output pixel) and the area.
    std::ofstream m(dir + "/transforms.txt");
    const auto& o = report.output;
    for (const auto& t : report.frames) {
        const auto& a = t.to_frame;
        const double det = a[0] * a[4] - a[1] * a[3];
        const double p = a[4] / det, q = -a[1] / det, r = -a[3] / det, s = a[0] / det;
        const double ox = -(p * a[2] + q * a[5]), oy = -(r * a[2] + s * a[5]);
        char line[256];
        std::snprintf(line, sizeof line, "%.10f %.10f %.10f %.10f %.6f %.6f %zu %zu %zu %zu\n", p,
                      q, r, s, ox, oy, o.x, o.y, o.width, o.height);
        m << line;
    }
    std::printf("%.2f %.2f %.2f\n", load, estimate, warp);
    return 0;
}

struct Timed {
    double seconds = 0.0;
    double peak_mb = 0.0;
    int status = -1;
};

// `command` under taskset on cores 0 .. n - 1, timed by /usr/bin/time.
Timed timed(const std::string& command, std::size_t cores, const std::string& dir) {
    const std::string stats = dir + "/time.txt";
    const std::string cmd = "taskset -c 0-" + std::to_string(cores - 1) +
                            " /usr/bin/time -f '%e %M' -o " + stats + " sh -c '" + command + "' >" +
                            dir + "/run.log 2>&1";
    Timed t;
    t.status = std::system(cmd.c_str());
    std::ifstream in(stats);
    double kb = 0.0;
    in >> t.seconds >> kb;
    t.peak_mb = kb / 1024.0;
    return t;
}

std::string vips_script(const std::string& dir, std::size_t cores) {
    std::ifstream m(dir + "/transforms.txt");
    std::string script =
        "export VIPS_CONCURRENCY=" + std::to_string(cores) + "; mkdir -p " + dir + "/vips && ";
    for (std::size_t k = 0; k < kFrames; ++k) {
        double p, q, r, s, ox, oy;
        std::size_t x, y, w, h;
        m >> p >> q >> r >> s >> ox >> oy >> x >> y >> w >> h;
        char cmd[1024];
        std::snprintf(cmd, sizeof cmd,
                      "vips affine %s %s/vips/%zu.tif \"%.10f %.10f %.10f %.10f\" --odx %.6f "
                      "--ody %.6f --oarea \"%zu %zu %zu %zu\" --interpolate bicubic && ",
                      frame_path(dir, k).c_str(), dir.c_str(), k + 1, p, q, r, s, ox, oy, x, y, w,
                      h);
        script += cmd;
    }
    return script + "true";
}

int run_all(const std::string& self, const std::string& dir, const std::string& align_exe) {
    std::printf("trelmo-align against vips: %zu frames of %zu x %zu RGB, TIFF in and out\n",
                kFrames, kWidth, kHeight);
    make_frames(dir);
    for (std::size_t cores : {8, 2}) {
        std::string phases_cmd = "taskset -c 0-" + std::to_string(cores - 1) + " " + self +
                                 " --phases " + dir + " > " + dir + "/phases.txt";
        fs::remove_all(dir + "/phases");
        if (std::system(phases_cmd.c_str()) != 0) {
            std::fprintf(stderr, "the phases' run failed\n");
            return 1;
        }
        double load = 0, estimate = 0, warp = 0;
        std::ifstream(dir + "/phases.txt") >> load >> estimate >> warp;
        fs::remove_all(dir + "/out");
        const Timed ours = timed(align_exe + " --quiet --format tif --key " + key_argument() + " " +
                                     dir + "/frames " + dir + "/out",
                                 cores, dir);
        fs::remove_all(dir + "/vips");
        const Timed vips = timed(vips_script(dir, cores), cores, dir);
        std::printf(
            "%zu cores: trelmo-align %.2f s (peak %.0f MB; estimate %.2f s = reading and "
            "luma copies %.2f s + alignment %.2f s; warps and saves %.2f s), vips %.2f s "
            "(peak %.0f MB): %.2f x vips%s\n",
            cores, ours.seconds, ours.peak_mb, load + estimate, load, estimate, warp, vips.seconds,
            vips.peak_mb, ours.seconds / vips.seconds,
            ours.status == 0 && vips.status == 0 ? "" : " (A RUN FAILED)");
        std::fflush(stdout);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--phases") {
        return run_phases(argv[2]);
    }
    if (argc == 3 && std::string(argv[1]) == "--frames") {
        make_frames(argv[2]);
        return 0;
    }
    if (argc != 2) {
        std::fprintf(stderr, "usage: trelmo-align-bench WORKDIR\n");
        return 2;
    }
    return run_all(fs::canonical("/proc/self/exe").string(), argv[1], TRELMO_ALIGN_EXE);
}
