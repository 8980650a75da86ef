// The performance benchmark: makes 12 RGB JPEG views of 2000 x 1500, runs the reference job and
// the large job through the same job run as both front ends, and prints each stage's time, the
// job's peak resident memory against the canvas's and the output's raw bytes, the time of
// laying the picture against one memcpy of the canvas's bytes, and the calibration against
// `vips reduceh` with the cubic kernel on the same canvas.
//
//   trelmo-bench [--job reference|large|large-widening|all] [--work DIR] [--keep-output]
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "base/error.h"
#include "imaging/codecs/codec.h"
#include "imaging/image.h"
#include "seq2print/job_run.h"
#include "seq2print/prompt.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

struct BenchJob {
    std::string name;
    trelmo::EngineJob spec;
};

std::vector<BenchJob> bench_jobs() {
    trelmo::EngineJob reference;
    reference.hppi = 1440;
    reference.vppi = 720;
    reference.lpic = 62.3;
    reference.fw = 200;
    reference.fh = 150;
    reference.marginh = 5;
    reference.direction = "LR";
    reference.imformat = "jpg";
    reference.tpos = "ext";
    trelmo::EngineJob large = reference;
    large.hppi = 2400;
    large.vppi = 1200;
    large.lpic = 40;
    large.fw = 1000;
    large.fh = 500;
    // The large job at a measured pitch whose calibration widens the canvas in place.
    trelmo::EngineJob large_widening = large;
    large_widening.lpic = 39.7;
    return {{"reference", reference}, {"large", large}, {"large-widening", large_widening}};
}

// Twelve views of a scene with parallax: discs at several depths over a gradient.
void make_views(const fs::path& dir) {
    fs::create_directories(dir);
    const std::size_t w = 2000, h = 1500;
    for (int v = 1; v <= 12; ++v) {
        const fs::path file = dir / (std::to_string(v) + ".jpg");
        if (fs::exists(file)) {
            continue;
        }
        trelmo::Image im(w, h, trelmo::PixelFormat{trelmo::ColorType::RGB, 8});
        const double shift = (v - 6.5);
        for (std::size_t y = 0; y < h; ++y) {
            std::uint8_t* row = im.row(y);
            for (std::size_t x = 0; x < w; ++x) {
                std::uint8_t r = static_cast<std::uint8_t>(x * 255 / w);
                std::uint8_t g = static_cast<std::uint8_t>(y * 255 / h);
                std::uint8_t b = static_cast<std::uint8_t>(((x / 50 + y / 50) % 2) ? 200 : 60);
                for (int d = 0; d < 4; ++d) {
                    const double cx = 400.0 + 400.0 * d + shift * (d + 1) * 6.0;
                    const double cy = 750.0 + 150.0 * (d % 2 ? 1 : -1);
                    const double dx = static_cast<double>(x) - cx, dy = static_cast<double>(y) - cy;
                    if (dx * dx + dy * dy < 160.0 * 160.0) {
                        r = static_cast<std::uint8_t>(60 * d + 40);
                        g = static_cast<std::uint8_t>(220 - 50 * d);
                        b = static_cast<std::uint8_t>(30 + 70 * d);
                    }
                }
                row[3 * x] = r;
                row[3 * x + 1] = g;
                row[3 * x + 2] = b;
            }
        }
        trelmo::write_image(file.string(), im, trelmo::WriteOptions{});
    }
}

class NoPrompt : public trelmo::Prompt {
  public:
    bool ask_yes_no(const std::string&, const std::string&) override { return false; }
    void show_error(const std::string& title, const std::string& message) override {
        std::fprintf(stderr, "%s: %s\n", title.c_str(), message.c_str());
    }
};

long peak_rss_kib() {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("VmHWM:", 0) == 0) {
            return std::strtol(line.c_str() + 6, nullptr, 10);
        }
    }
    struct rusage ru {};
    getrusage(RUSAGE_SELF, &ru);
    return ru.ru_maxrss;
}

double seconds_since(Clock::time_point t) {
    return std::chrono::duration<double>(Clock::now() - t).count();
}

double memcpy_seconds(std::size_t bytes) {
    std::vector<std::uint8_t> a(bytes, 1), b(bytes, 2);
    double best = 1e30;
    for (int i = 0; i < 3; ++i) {
        const auto t = Clock::now();
        std::memcpy(b.data(), a.data(), bytes);
        best = std::min(best, seconds_since(t));
    }
    if (b[bytes / 2] != 1) {
        std::abort();
    }
    return best;
}

// Writes the canvas's raw samples; the parent turns them into a vips file for `vips reduceh`.
bool write_raw_file(const fs::path& path, const trelmo::Image& im) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(im.data()),
              static_cast<std::streamsize>(im.byte_size()));
    return static_cast<bool>(out);
}

bool run_command(const std::string& cmd) {
    return std::system(cmd.c_str()) == 0;
}

// Times `vips reduceh` with the cubic kernel on the canvas saved by the job (best of three);
// the input is a vips file, which vips maps without decoding. -1 when vips is not installed.
double vips_reduceh_seconds(const fs::path& work, std::size_t width, std::size_t height, int bands,
                            double ratio) {
    if (!run_command("command -v vips >/dev/null 2>&1")) {
        return -1.0;
    }
    const fs::path raw = work / "canvas.raw", in = work / "canvas.v", out = work / "reduced.v";
    std::ostringstream load;
    load << "vips rawload '" << raw.string() << "' '" << in.string() << "' " << width << ' '
         << height << ' ' << bands;
    if (!run_command(load.str())) {
        return -1.0;
    }
    fs::remove(raw);
    std::ostringstream cmd;
    cmd.precision(17);
    cmd << "vips reduceh '" << in.string() << "' '" << out.string() << "' " << 1.0 / ratio
        << " --kernel cubic";
    double best = 1e30;
    for (int i = 0; i < 3; ++i) {
        const auto t = Clock::now();
        if (!run_command(cmd.str())) {
            return -1.0;
        }
        best = std::min(best, seconds_since(t));
    }
    fs::remove(in);
    fs::remove(out);
    return best;
}

// What a job's process hands back to the benchmark's main process.
struct JobFigures {
    std::size_t canvas_w = 0, canvas_h = 0, canvas_bytes = 0;
    int bands = 3;
    double interlace_s = 0.0, calibrate_s = 0.0, ratio = 1.0;
};

int run_one(const BenchJob& job, const fs::path& work, bool keep_output, int figures_fd) {
    NoPrompt prompt;
    std::map<std::string, double> stage_time;
    std::vector<std::string> order;
    std::string current;
    auto stage_start = Clock::now();
    const auto job_start = Clock::now();
    auto job_start_shifted = job_start;  // moved on by the time spent saving the canvas for vips
    JobFigures fig;
    const bool compare = job.name == "reference";

    trelmo::JobRunHooks hooks;
    hooks.on_stage = [&](const std::string& s) {
        if (!current.empty()) {
            stage_time[current] = seconds_since(stage_start);
        }
        current = s;
        order.push_back(s);
        stage_start = Clock::now();
    };
    hooks.before_calibrate = [&](const trelmo::Image& canvas, const std::vector<std::uint8_t>&) {
        // Saving the canvas for vips is kept outside the stage's time.
        const auto pause = Clock::now();
        fig.canvas_bytes = canvas.byte_size();
        fig.canvas_w = canvas.width();
        fig.canvas_h = canvas.height();
        fig.bands = canvas.format().channels();
        if (compare) {
            write_raw_file(work / "canvas.raw", canvas);
        }
        const auto paused = Clock::now() - pause;
        stage_start += paused;
        job_start_shifted += paused;
    };
    trelmo::JobResult result;
    try {
        result = trelmo::run_job(job.spec, (work / "views").string(), prompt, hooks);
    } catch (const trelmo::Error& e) {
        std::fprintf(stderr, "job %s failed: %s\n", job.name.c_str(), e.what());
        return 1;
    }
    stage_time[current] = seconds_since(stage_start);
    const std::size_t output_bytes = result.image.byte_size();

    const fs::path out = work / (job.name + "-print.tif");
    const auto save_start = Clock::now();
    trelmo::write_image(out.string(), result.image,
                        trelmo::WriteOptions{job.spec.hppi, job.spec.vppi, result.icc_profile});
    order.push_back("Saving...");
    stage_time["Saving..."] = seconds_since(save_start);
    const double total = seconds_since(job_start_shifted);
    const long peak_kib = peak_rss_kib();

    // One decoded input, and the fitted sequence: 12 images of the picture's cells by its rows.
    const std::size_t one_input = 2000u * 1500u * 3u;
    const double aspect = 2000.0 / 1500.0;
    const bool width_limited = aspect >= job.spec.fw / job.spec.fh;
    const double pw = width_limited ? job.spec.fw : job.spec.fh * aspect;
    const double ph = width_limited ? job.spec.fw / aspect : job.spec.fh;
    const double seq_bytes = 12.0 * 3.0 * std::nearbyint(pw / 25.4 * job.spec.lpic) *
                             std::nearbyint(ph / 25.4 * job.spec.vppi);

    std::printf("\n== %s job: hppi %g, vppi %g, lpic %g, frame %g x %g mm, margin %g mm, %s\n",
                job.name.c_str(), job.spec.hppi, job.spec.vppi, job.spec.lpic, job.spec.fw,
                job.spec.fh, job.spec.marginh, job.spec.tpos.c_str());
    for (const std::string& s : order) {
        std::printf("  %-20s %8.3f s\n", s.c_str(), stage_time[s]);
    }
    std::printf("  %-20s %8.3f s\n", "whole job", total);
    std::printf("  canvas   %zu x %zu, %.1f MiB raw\n", fig.canvas_w, fig.canvas_h,
                fig.canvas_bytes / 1048576.0);
    std::printf("  output   %zu x %zu, %.1f MiB raw (%s)\n", result.image.width(),
                result.image.height(), output_bytes / 1048576.0, out.string().c_str());
    const std::size_t canvas_bytes = fig.canvas_bytes;
    const double larger = static_cast<double>(std::max(canvas_bytes, output_bytes));
    const double peak = peak_kib * 1024.0;
    std::printf("  peak resident memory %.1f MiB; sequence %.1f MiB, one input %.1f MiB\n",
                peak / 1048576.0, seq_bytes / 1048576.0, one_input / 1048576.0);
    std::printf(
        "  memory ratio (peak - sequence - one input) / larger raw image = %.3f (bar 1.3)\n",
        (peak - seq_bytes - static_cast<double>(one_input)) / larger);
    fig.interlace_s = stage_time["Interlacing..."];
    fig.calibrate_s = stage_time["Calibrating..."];
    const double cpw = std::nearbyint(job.spec.hppi / job.spec.lpic / 12.0);
    fig.ratio = job.spec.hppi / (job.spec.lpic * cpw * 12.0);
    if (write(figures_fd, &fig, sizeof fig) != static_cast<ssize_t>(sizeof fig)) {
        return 1;
    }
    if (!keep_output) {
        fs::remove(out);
    }
    std::fflush(stdout);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::string which = "all";
    fs::path work = fs::temp_directory_path() / "trelmo-bench";
    bool keep = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--job" && i + 1 < argc) {
            which = argv[++i];
        } else if (a == "--work" && i + 1 < argc) {
            work = argv[++i];
        } else if (a == "--keep-output") {
            keep = true;
        } else {
            std::fprintf(
                stderr,
                "usage: trelmo-bench [--job reference|large|large-widening|all] [--work DIR] "
                "[--keep-output]\n");
            return 2;
        }
    }
    std::printf("trelmo-bench: %u hardware threads\n", std::thread::hardware_concurrency());
    make_views(work / "views");
    int status = 0;
    for (const BenchJob& job : bench_jobs()) {
        if (which != "all" && which != job.name) {
            continue;
        }
        // Each job in a process of its own, so that its peak memory is its own.
        std::fflush(stdout);
        int fds[2];
        if (pipe(fds) != 0) {
            return 1;
        }
        const pid_t pid = fork();
        if (pid == 0) {
            close(fds[0]);
            std::_Exit(run_one(job, work, keep, fds[1]));
        }
        close(fds[1]);
        JobFigures fig;
        const bool got = read(fds[0], &fig, sizeof fig) == static_cast<ssize_t>(sizeof fig);
        close(fds[0]);
        int st = 0;
        waitpid(pid, &st, 0);
        if (!got || !WIFEXITED(st) || WEXITSTATUS(st) != 0) {
            status = 1;
            continue;
        }
        if (job.name == "reference") {
            // Measured in this process, after the job's process has ended.
            const double memcpy_s = memcpy_seconds(fig.canvas_bytes);
            std::printf(
                "  interlacing %.3f s vs one memcpy of the canvas %.3f s: ratio %.2f (bar 2.0)\n",
                fig.interlace_s, memcpy_s, fig.interlace_s / memcpy_s);
            const double vips_s =
                vips_reduceh_seconds(work, fig.canvas_w, fig.canvas_h, fig.bands, fig.ratio);
            if (vips_s > 0) {
                std::printf(
                    "  calibration %.3f s vs vips reduceh cubic %.3f s: ratio %.2f (bar 1.0)\n",
                    fig.calibrate_s, vips_s, fig.calibrate_s / vips_s);
            } else {
                std::printf("  vips not available: calibration not compared\n");
            }
            std::fflush(stdout);
        }
    }
    return status;
}
