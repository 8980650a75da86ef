// The performance benchmark. It makes 12 RGB JPEG views of 2000 x 1500 with photographic
// detail (a noise texture of several scales with film grain, shifted from view to view for
// parallax; about 1.5 MB each at quality 90) and measures, with the cores it is given:
//
// - the reference job end to end as trelmo-batch runs it (a process, start-up and fsync
//   included), on 8 cores and on 2 (taskset), against a literal one-core pipeline: the same
//   stages with one full-size image at a time, the plain calibration that makes an image per
//   step, and the whole print written at the end;
// - reading (decoding and fitting the views) against Pillow doing the same with one process
//   per core;
// - laying the picture's strips against a memcpy of the canvas's bytes on the same threads;
// - the calibration against `vips reduceh` (cubic) on the same canvas and the same number of
//   threads, vips's compute time only: its run minus a `vips copy` of the same file, which
//   has the same start-up, input mapping and output file;
// - the large job's peak memory and time against `dd conv=fsync` of its output bytes, and the
//   same job under a 4 GB address-space limit, whose output must equal the unlimited one.
//
//   trelmo-bench [--work DIR] [--no-large] [--cores LIST]   (LIST like 8,2)
//   trelmo-bench --work DIR --child views   (only the views and the two job files, for the
//                                            window's memory run: bench/window_memory.sh)
#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "base/error.h"
#include "base/parallel.h"
#include "base/units.h"
#include "imaging/bicubic.h"
#include "imaging/codecs/codec.h"
#include "imaging/image.h"
#include "imaging/image_ops.h"
#include "seq2print/calibration/calibrate.h"
#include "seq2print/calibration/calibrate_in_place.h"
#include "seq2print/calibration/calibrate_rows.h"
#include "seq2print/canvas/interlace.h"
#include "seq2print/canvas/seqp.h"
#include "seq2print/prompt.h"
#include "seq2print/run/job_run.h"
#include "seq2print/sequence/readim.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr std::size_t kViewW = 2000, kViewH = 1500;
constexpr int kViews = 12;

trelmo::EngineJob reference_job() {
    trelmo::EngineJob j;
    j.hppi = 1440;
    j.vppi = 720;
    j.lpic = 62.3;
    j.fw = 200;
    j.fh = 150;
    j.marginh = 5;
    j.direction = "LR";
    j.imformat = "jpg";
    j.tpos = "ext";
    return j;
}

trelmo::EngineJob large_job() {
    trelmo::EngineJob j = reference_job();
    j.hppi = 2400;
    j.vppi = 1200;
    j.lpic = 40;
    j.fw = 1000;
    j.fh = 500;
    return j;
}

std::string job_file_text(const trelmo::EngineJob& j) {
    std::ostringstream s;
    s.precision(17);
    s << "hppi:" << j.hppi << "\nvppi:" << j.vppi << "\nlpic:" << j.lpic << "\nfw:" << j.fw
      << "\nfh:" << j.fh << "\nmarginh:" << j.marginh << "\nSequence direction:" << j.direction
      << "\nImages format:" << j.imformat << "\nAlignment pattern position:" << j.tpos << "\n";
    return s.str();
}

double seconds_since(Clock::time_point t) {
    return std::chrono::duration<double>(Clock::now() - t).count();
}

// ---- the views -------------------------------------------------------------------------

// Smooth value noise of one scale: random values on a grid `cell` pixels apart, blended.
std::vector<float> value_noise(std::size_t w, std::size_t h, std::size_t cell, std::uint32_t seed) {
    const std::size_t gw = w / cell + 2, gh = h / cell + 2;
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    std::vector<float> grid(gw * gh);
    for (float& g : grid) {
        g = u(rng);
    }
    std::vector<float> out(w * h);
    for (std::size_t y = 0; y < h; ++y) {
        const float fy = static_cast<float>(y) / static_cast<float>(cell);
        const auto gy = static_cast<std::size_t>(fy);
        float ty = fy - static_cast<float>(gy);
        ty = ty * ty * (3 - 2 * ty);
        for (std::size_t x = 0; x < w; ++x) {
            const float fx = static_cast<float>(x) / static_cast<float>(cell);
            const auto gx = static_cast<std::size_t>(fx);
            float tx = fx - static_cast<float>(gx);
            tx = tx * tx * (3 - 2 * tx);
            const float a = grid[gy * gw + gx], b = grid[gy * gw + gx + 1];
            const float c = grid[(gy + 1) * gw + gx], d = grid[(gy + 1) * gw + gx + 1];
            out[y * w + x] = (a + (b - a) * tx) * (1 - ty) + (c + (d - c) * tx) * ty;
        }
    }
    return out;
}

// Twelve views cut from one wide texture, each shifted a little further: a scene with
// detail at every scale from 300 pixels down to single-pixel grain.
void make_views(const fs::path& dir) {
    fs::create_directories(dir);
    bool all = true;
    for (int v = 1; v <= kViews; ++v) {
        all = all && fs::exists(dir / (std::to_string(v) + ".jpg"));
    }
    if (all) {
        return;
    }
    const std::size_t shift = 6, w = kViewW + shift * kViews, h = kViewH;
    std::vector<std::vector<float>> channels;
    for (int c = 0; c < 3; ++c) {
        std::vector<float> sum(w * h, 0.0f);
        float amp = 1.0f;
        for (std::size_t cell : {300u, 90u, 27u, 8u, 3u}) {
            const std::vector<float> n =
                value_noise(w, h, cell, static_cast<std::uint32_t>(1000 * c + cell));
            for (std::size_t i = 0; i < sum.size(); ++i) {
                sum[i] += amp * n[i];
            }
            amp *= 0.55f;
        }
        channels.push_back(std::move(sum));
    }
    std::mt19937 grain(7);
    std::normal_distribution<float> g(0.0f, 12.0f);
    for (int v = 1; v <= kViews; ++v) {
        trelmo::Image im(kViewW, kViewH, trelmo::PixelFormat{trelmo::ColorType::RGB, 8});
        const std::size_t x0 = static_cast<std::size_t>(v - 1) * shift;
        for (std::size_t y = 0; y < kViewH; ++y) {
            std::uint8_t* row = im.row(y);
            for (std::size_t x = 0; x < kViewW; ++x) {
                const float grain_v = g(grain);
                for (int c = 0; c < 3; ++c) {
                    const float base =
                        128.0f + 70.0f * channels[static_cast<std::size_t>(c)][y * w + x0 + x];
                    row[3 * x + static_cast<std::size_t>(c)] =
                        static_cast<std::uint8_t>(std::clamp(base + grain_v, 0.0f, 255.0f));
                }
            }
        }
        // write_image writes quality 95; these are written at 90, like a camera's files.
        const std::string ppm = (dir / "view.ppm").string();
        {
            std::ofstream out(ppm, std::ios::binary);
            out << "P6\n" << kViewW << ' ' << kViewH << "\n255\n";
            out.write(reinterpret_cast<const char*>(im.data()),
                      static_cast<std::streamsize>(im.byte_size()));
        }
        const std::string jpg = (dir / (std::to_string(v) + ".jpg")).string();
        const std::string cmd = "cjpeg -quality 90 -outfile '" + jpg + "' '" + ppm + "'";
        if (std::system(cmd.c_str()) != 0) {
            trelmo::write_image(jpg, im, trelmo::WriteOptions{});
        }
        fs::remove(ppm);
    }
}

// ---- processes ---------------------------------------------------------------------------

struct ProcessRun {
    int status = -1;
    double seconds = 0.0;
    double peak_mib = 0.0;  // the child's peak resident memory
};

// Runs `command` with /bin/sh and returns its exit status, wall time and peak RSS.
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
    r.seconds = seconds_since(t);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    r.peak_mib = static_cast<double>(ru.ru_maxrss) / 1024.0;
    return r;
}

std::string cpu_list(int cores) {
    return cores == 1 ? "0" : "0-" + std::to_string(cores - 1);
}

std::string quoted(const std::string& s) {
    return "'" + s + "'";
}

// Figures a child process hands back: "name value" lines in a file.
std::map<std::string, double> read_figures(const fs::path& file) {
    std::map<std::string, double> m;
    std::ifstream in(file);
    std::string k;
    double v = 0;
    while (in >> k >> v) {
        m[k] = v;
    }
    return m;
}

class NoPrompt : public trelmo::Prompt {
  public:
    bool ask_yes_no(const std::string&, const std::string&) override { return false; }
    void show_error(const std::string& title, const std::string& message) override {
        std::fprintf(stderr, "%s: %s\n", title.c_str(), message.c_str());
    }
};

// ---- child roles ---------------------------------------------------------------------------

// The literal pipeline's resize: the plain one-sample-at-a-time loops of the filter, the rows
// into an image of the new width, then the columns, as the scalar code did before the packed
// passes.
trelmo::Image literal_resize(const trelmo::Image& in, std::size_t width, std::size_t height) {
    const trelmo::PixelFormat f = in.format();
    const trelmo::ResampleWeights wx = trelmo::bicubic_weights(in.width(), width);
    trelmo::Image mid(width, in.height(), f);
    for (std::size_t y = 0; y < in.height(); ++y) {
        trelmo::resample_row_reference(in.row(y), mid.row(y), wx, f);
    }
    const trelmo::ResampleWeights wy = trelmo::bicubic_weights(in.height(), height);
    trelmo::Image out(width, height, f);
    std::vector<const std::uint8_t*> rows(wy.taps);
    const std::size_t samples = width * static_cast<std::size_t>(f.channels());
    for (std::size_t y = 0; y < height; ++y) {
        for (std::size_t t = 0; t < wy.taps; ++t) {
            rows[t] = mid.row(wy.first[y] + t);
        }
        trelmo::resample_column_row_reference(rows.data(), out.row(y), samples,
                                              &wy.weights[y * wy.taps], wy.taps, f);
    }
    return out;
}

// The literal strip function: for every column of every image, one cut, one widening to cpw
// columns with nearest-neighbour resampling and one paste.
void literal_strips(trelmo::Image& canvas, const std::vector<trelmo::Image>& seq, std::int64_t cpw,
                    std::int64_t x, std::int64_t y) {
    const std::size_t h = seq[0].height();
    for (std::size_t i = 0; i < seq[0].width(); ++i) {
        for (const trelmo::Image& im : seq) {
            const trelmo::Image column = trelmo::crop(
                im, trelmo::Box{static_cast<std::int64_t>(i), 0, static_cast<std::int64_t>(i) + 1,
                                static_cast<std::int64_t>(h)});
            trelmo::paste(canvas, trelmo::resize_nearest(column, static_cast<std::size_t>(cpw), h),
                          x, y);
            x += cpw;
        }
    }
}

// The literal one-core pipeline (run under taskset -c 0): every stage made of the plain image
// operations, one full-size image at a time — the resize by the one-sample loops, the
// background and the picture laid strip by strip with a cut, a widening and a paste each —,
// the plain centred calibration, then the write.
int child_literal(const fs::path& work) {
    const trelmo::EngineJob j = reference_job();
    NoPrompt prompt;
    const std::string seq = (work / "views").string();
    const auto t = Clock::now();
    const trelmo::FittedSize size = trelmo::fit_picture(
        j.fw, j.fh, j.lpic, j.vppi, trelmo::probe_image_size(seq + "/1.jpg"), "1.jpg");
    std::vector<trelmo::Image> images;
    for (int v = kViews; v >= 1; --v) {
        const trelmo::DecodedImage d = trelmo::read_image(seq + "/" + std::to_string(v) + ".jpg");
        images.push_back(literal_resize(d.image, static_cast<std::size_t>(size.width),
                                        static_cast<std::size_t>(size.height)));
    }
    const double read_s = seconds_since(t);
    const int nsteps = trelmo::target_steps(j.hppi, j.lpic);
    trelmo::Interlace inter(j.lpic, kViews, images[0].format(), j.fh, j.fw, j.marginh, j.hppi,
                            j.vppi, j.tpos, nsteps, prompt);
    // The background again, strip by strip, as the literal constructor lays it.
    const trelmo::seqp background(inter.mode, kViews == 2 ? "edge" : "center", kViews,
                                  inter.canvas_ncells, inter.canvas_heightp);
    literal_strips(inter.im, background.im, inter.cpw, 0, 0);
    inter.paste_targets(nsteps, 1, 1);
    // The picture, centred in the frame area of the "External" canvas, strip by strip.
    const auto int_ncells = static_cast<std::int64_t>(images[0].width());
    const std::int64_t cs = inter.whole_cs();
    const std::int64_t x0 =
        inter.tpatw + trelmo::floor_div((inter.frame_ncells - int_ncells) * cs, 2);
    const std::int64_t y0 =
        inter.marginvp +
        trelmo::round_to_int(
            static_cast<double>(inter.framehp - static_cast<std::int64_t>(images[0].height())) /
            2.0);
    literal_strips(inter.im, images, inter.cpw, x0, y0);
    images.clear();
    const trelmo::Calibrated c = trelmo::calim_centered(inter.im, j.lpic * inter.cs, j.hppi);
    inter.im = trelmo::Image();
    trelmo::write_image((work / "literal.tif").string(), c.image,
                        trelmo::WriteOptions{j.hppi, j.vppi, {}});
    const double total = seconds_since(t);
    if (std::getenv("TRELMO_BENCH_KEEP_LITERAL") == nullptr) {
        fs::remove(work / "literal.tif");
    }
    std::ofstream(work / "figures-literal.txt") << "total " << total << "\nread " << read_s << "\n";
    return 0;
}

// The engine's parts of the reference job on the cores it is given: reading, laying strips
// against a memcpy, and the calibration; the canvas is left for vips.
int child_parts(const fs::path& work) {
    const trelmo::EngineJob j = reference_job();
    NoPrompt prompt;
    const std::string seq = (work / "views").string();
    auto t = Clock::now();
    trelmo::SequenceImages s =
        trelmo::readim(j.fw, j.fh, j.lpic, j.vppi, j.imformat, j.direction, seq, prompt);
    const double read_s = seconds_since(t);

    const int nsteps = trelmo::target_steps(j.hppi, j.lpic);
    trelmo::Interlace inter(j.lpic, kViews, s.images[0].format(), j.fh, j.fw, j.marginh, j.hppi,
                            j.vppi, j.tpos, nsteps, prompt);
    inter.paste_targets(nsteps, 1, 1);
    double lay_s = 1e30, copy_s = 1e30;
    trelmo::Image copy(inter.im.width(), inter.im.height(), inter.im.format(),
                       trelmo::white(inter.im.format()));
    for (int i = 0; i < 5; ++i) {
        t = Clock::now();
        inter.interlace(s.images);
        lay_s = std::min(lay_s, seconds_since(t));
        t = Clock::now();
        trelmo::parallel_rows(inter.im.height(), 16, [&](std::size_t a, std::size_t b) {
            std::memcpy(copy.row(a), inter.im.row(a), (b - a) * inter.im.row_bytes());
        });
        copy_s = std::min(copy_s, seconds_since(t));
    }
    // The bytes laid: the picture's area, which is what the strip function writes.
    const double picture_fraction =
        static_cast<double>(s.images[0].width() * kViews * static_cast<std::size_t>(inter.cpw)) /
        static_cast<double>(inter.im.width()) * static_cast<double>(s.images[0].height()) /
        static_cast<double>(inter.im.height());

    // The calibration as the print run does it: bands of rows, each row put into an extended
    // row, the band calibrated into the print's rows. Once with the widest vectors (what the
    // print run uses), once with each narrower set this processor has; and the whole canvas
    // in place, for comparison.
    const std::size_t bpp = inter.im.format().bytes_per_pixel();
    const auto calibrate_bands = [&](trelmo::VectorWidth vectors) {
        const trelmo::CalibrationRows rows(inter.im.width(), inter.im.format(), j.lpic * inter.cs,
                                           j.hppi, vectors);
        trelmo::Image print(rows.plan().out_width, inter.im.height(), inter.im.format(),
                            trelmo::white(inter.im.format()));
        const std::size_t stride = rows.extended_pixels() * bpp;
        // One task per worker, each with its extended rows (their white borders filled once,
        // as a band's scratch rows are), taking bands of 16 rows until none is left.
        const std::size_t workers = trelmo::worker_count(), band = 16;
        std::vector<std::vector<std::uint8_t>> scratch(workers);
        for (auto& ext : scratch) {
            ext.resize(stride * band);
            for (std::size_t y = 0; y < band; ++y) {
                rows.prepare(ext.data() + y * stride);
            }
        }
        double best = 1e30;
        for (int i = 0; i < 3; ++i) {
            const auto t0 = Clock::now();
            std::atomic<std::size_t> next{0};
            trelmo::parallel_tasks(workers, [&](std::size_t w) {
                std::vector<std::uint8_t>& ext = scratch[w];
                for (std::size_t a = next++ * band; a < inter.im.height(); a = next++ * band) {
                    const std::size_t b = std::min(inter.im.height(), a + band);
                    for (std::size_t y = a; y < b; ++y) {
                        std::memcpy(ext.data() + (y - a) * stride + rows.pad() * bpp,
                                    inter.im.row(y), inter.im.row_bytes());
                    }
                    rows.run_rows(ext.data(), stride, b - a, print.row(a), print.row_bytes());
                }
            });
            best = std::min(best, seconds_since(t0));
        }
        return best;
    };
    const double cal_s = calibrate_bands(trelmo::VectorWidth::widest);
    // A set this processor lacks is not measured (0 in the figures).
    const double cal_avx2_s = trelmo::has_vectors(trelmo::VectorWidth::avx2)
                                  ? calibrate_bands(trelmo::VectorWidth::avx2)
                                  : 0.0;
    const double cal_base_s = calibrate_bands(trelmo::VectorWidth::baseline);
    double in_place_s = 1e30;
    for (int i = 0; i < 3; ++i) {
        copy = inter.im;
        t = Clock::now();
        trelmo::calibrate_in_place(copy, j.lpic * inter.cs, j.hppi);
        in_place_s = std::min(in_place_s, seconds_since(t));
    }
    {
        std::ofstream raw(work / "canvas.raw", std::ios::binary);
        raw.write(reinterpret_cast<const char*>(inter.im.data()),
                  static_cast<std::streamsize>(inter.im.byte_size()));
    }
    std::ofstream(work / "figures-parts.txt")
        << "threads " << trelmo::worker_count() << "\nread " << read_s << "\nlay " << lay_s
        << "\nmemcpy " << copy_s << "\npicture_fraction " << picture_fraction << "\ncalibrate "
        << cal_s << "\ncalibrate_avx2 " << cal_avx2_s << "\ncalibrate_baseline " << cal_base_s
        << "\ncalibrate_in_place " << in_place_s << "\nwidth " << inter.im.width() << "\nheight "
        << inter.im.height() << "\nratio " << j.hppi / (j.lpic * inter.cs) << "\nfit_w "
        << s.images[0].width() << "\nfit_h " << s.images[0].height() << "\n";
    return 0;
}

// ---- the parent's measures -----------------------------------------------------------------

struct Bars {
    int failed = 0;
    void check(const char* what, double value, double bar, bool at_least) {
        const bool ok = at_least ? value >= bar : value <= bar;
        std::printf("  %-58s %8.2f  (bar %s %.2f) %s\n", what, value, at_least ? ">=" : "<=", bar,
                    ok ? "met" : "NOT MET");
        failed += ok ? 0 : 1;
    }
};

// `vips reduceh` compute time: best of three runs minus best of three `vips copy` runs of the
// same file (start-up, mapping the input, writing an output file of the same kind).
double vips_compute_seconds(const fs::path& work, int cores, double ratio, std::size_t w,
                            std::size_t h) {
    const std::string raw = (work / "canvas.raw").string(), v = (work / "canvas.v").string(),
                      out = (work / "vips-out.v").string();
    if (run_process("command -v vips >/dev/null 2>&1").status != 0) {
        return -1;
    }
    if (run_process("vips rawload " + quoted(raw) + " " + quoted(v) + " " + std::to_string(w) +
                    " " + std::to_string(h) + " 3")
            .status != 0) {
        return -1;
    }
    const std::string prefix =
        "taskset -c " + cpu_list(cores) + " vips --vips-concurrency=" + std::to_string(cores) + " ";
    std::ostringstream reduce;
    reduce.precision(17);
    reduce << prefix << "reduceh " << quoted(v) << " " << quoted(out) << " " << 1.0 / ratio
           << " --kernel cubic";
    const std::string copy = prefix + "copy " + quoted(v) + " " + quoted(out);
    double best_reduce = 1e30, best_copy = 1e30;
    for (int i = 0; i < 3; ++i) {
        const ProcessRun r = run_process(reduce.str());
        const ProcessRun c = run_process(copy);
        if (r.status != 0 || c.status != 0) {
            return -1;
        }
        best_reduce = std::min(best_reduce, r.seconds);
        best_copy = std::min(best_copy, c.seconds);
    }
    fs::remove(v);
    fs::remove(out);
    std::printf("  vips reduceh %.3f s, vips copy %.3f s (start-up, input and output file)\n",
                best_reduce, best_copy);
    return best_reduce - best_copy;
}

double pillow_seconds(const fs::path& work, int cores, std::size_t fit_w, std::size_t fit_h) {
    const std::string cmd = "taskset -c " + cpu_list(cores) + " /usr/bin/python3 " +
                            quoted(std::string(TRELMO_BENCH_DIR) + "/pillow_fit.py") + " " +
                            quoted((work / "views").string()) + " " + std::to_string(fit_w) + " " +
                            std::to_string(fit_h) + " " + std::to_string(cores) + " > " +
                            quoted((work / "pillow.txt").string()) + " 2>/dev/null";
    if (run_process(cmd).status != 0) {
        return -1;
    }
    std::ifstream in(work / "pillow.txt");
    double s = -1;
    in >> s;
    return s;
}

std::string batch_command(const fs::path& work, int cores, const std::string& job,
                          const std::string& out, const std::string& log) {
    return "taskset -c " + cpu_list(cores) + " " + quoted(TRELMO_BATCH_EXE) + " " +
           quoted((work / job).string()) + " " + quoted((work / "views").string()) + " " +
           quoted(out) + " > /dev/null 2> " + quoted((work / log).string());
}

void print_log(const fs::path& file) {
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        std::printf("    | %s\n", line.c_str());
    }
}

int reference_run(const std::string& self, const fs::path& work, int cores, double literal_s,
                  Bars& bars) {
    std::printf("\n== reference job on %d core%s (taskset -c %s)\n", cores, cores == 1 ? "" : "s",
                cpu_list(cores).c_str());
    // End to end, as a user runs it: best of three, each writing a new file like the literal
    // pipeline (replacing an existing print costs the filesystem about 0.1 s to free it).
    const std::string out = (work / "reference.tif").string();
    double end_s = 1e30;
    for (int i = 0; i < 3; ++i) {
        fs::remove(out);
        run_process("sync");
        const ProcessRun r =
            run_process(batch_command(work, cores, "reference-job.txt", out, "reference.log"));
        if (r.status != 0) {
            std::printf("  trelmo-batch failed:\n");
            print_log(work / "reference.log");
            return 1;
        }
        if (r.seconds < end_s) {
            end_s = r.seconds;
            std::printf("  trelmo-batch end to end %.3f s, peak resident memory %.1f MiB\n",
                        r.seconds, r.peak_mib);
        }
    }
    print_log(work / "reference.log");
    fs::remove(out);

    if (run_process("taskset -c " + cpu_list(cores) + " " + quoted(self) +
                    " --child parts --work " + quoted(work.string()))
            .status != 0) {
        return 1;
    }
    auto f = read_figures(work / "figures-parts.txt");
    std::printf("  engine threads %g; canvas %g x %g\n", f["threads"], f["width"], f["height"]);
    std::printf("  reading (decode and fit 12 views)      %.3f s\n", f["read"]);
    std::printf(
        "  laying the picture's strips            %.3f s; memcpy of the canvas %.3f s "
        "(picture covers %.0f%% of it)\n",
        f["lay"], f["memcpy"], 100.0 * f["picture_fraction"]);
    std::printf("  calibration of the canvas in bands     %.3f s (in place, in waves: %.3f s)\n",
                f["calibrate"], f["calibrate_in_place"]);
    std::printf("  the same with AVX2 / SSE2 vectors only %.3f / %.3f s\n", f["calibrate_avx2"],
                f["calibrate_baseline"]);
    const double pillow = pillow_seconds(work, cores, static_cast<std::size_t>(f["fit_w"]),
                                         static_cast<std::size_t>(f["fit_h"]));
    if (pillow > 0) {
        std::printf("  Pillow, %d process(es), same fit        %.3f s\n", cores, pillow);
    }
    const double vips =
        vips_compute_seconds(work, cores, f["ratio"], static_cast<std::size_t>(f["width"]),
                             static_cast<std::size_t>(f["height"]));
    fs::remove(work / "canvas.raw");
    if (vips > 0) {
        std::printf("  vips reduceh compute                    %.3f s\n", vips);
    }
    std::printf("  ratios:\n");
    bars.check("literal one-core pipeline / end to end", literal_s / end_s, cores >= 8 ? 20 : 8,
               true);
    if (pillow > 0) {
        bars.check("reading / Pillow (one process per core)", f["read"] / pillow, 1.0, false);
    }
    if (vips > 0) {
        bars.check("calibration / vips reduceh compute", f["calibrate"] / vips, 0.5, false);
    }
    bars.check("laying strips / memcpy of the canvas (same threads)", f["lay"] / f["memcpy"], 2.0,
               false);
    return 0;
}

int large_run(const fs::path& work, int cores, Bars& bars) {
    std::printf("\n== large job on %d cores (taskset -c %s)\n", cores, cpu_list(cores).c_str());
    const std::string out = (work / "large.tif").string();
    const ProcessRun r = run_process(batch_command(work, cores, "large-job.txt", out, "large.log"));
    print_log(work / "large.log");
    if (r.status != 0) {
        return 1;
    }
    const auto bytes = static_cast<std::uint64_t>(fs::file_size(out));
    std::printf("  trelmo-batch %.3f s, peak resident memory %.1f MiB, output %.2f GB\n", r.seconds,
                r.peak_mib, static_cast<double>(bytes) / 1e9);

    const std::string dd_file = (work / "dd.bin").string();
    const std::uint64_t mib = (bytes + (1 << 20) - 1) >> 20;
    const ProcessRun dd = run_process("dd if=/dev/zero of=" + quoted(dd_file) + " bs=1M count=" +
                                      std::to_string(mib) + " conv=fsync status=none");
    fs::remove(dd_file);
    std::printf("  dd conv=fsync of %llu MiB %.3f s\n", static_cast<unsigned long long>(mib),
                dd.seconds);

    const std::string limited = (work / "large-limited.tif").string();
    const ProcessRun lr =
        run_process("ulimit -v 4000000 && exec " +
                    batch_command(work, cores, "large-job.txt", limited, "large-limited.log"));
    print_log(work / "large-limited.log");
    const bool same =
        lr.status == 0 && run_process("cmp -s " + quoted(out) + " " + quoted(limited)).status == 0;
    std::printf("  under ulimit -v 4000000: %s in %.3f s, peak %.1f MiB; output %s\n",
                lr.status == 0 ? "completed" : "FAILED", lr.seconds, lr.peak_mib,
                same ? "equals the unlimited run's" : "DIFFERS");
    fs::remove(out);
    fs::remove(limited);
    std::printf("  ratios:\n");
    bars.check("peak resident memory, GB", r.peak_mib * 1048576.0 / 1e9, 1.5, false);
    bars.check("end to end / dd conv=fsync of the output bytes", r.seconds / dd.seconds, 1.3,
               false);
    bars.check("beyond memory: completed and equal (1 = yes)", same ? 1.0 : 0.0, 1.0, true);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    fs::path work = fs::temp_directory_path() / "trelmo-bench";
    std::string child;
    bool large = true;
    std::vector<int> core_counts = {8, 2};
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--work" && i + 1 < argc) {
            work = argv[++i];
        } else if (a == "--child" && i + 1 < argc) {
            child = argv[++i];
        } else if (a == "--no-large") {
            large = false;
        } else if (a == "--cores" && i + 1 < argc) {
            core_counts.clear();
            std::stringstream list(argv[++i]);
            std::string n;
            while (std::getline(list, n, ',')) {
                core_counts.push_back(std::stoi(n));
            }
        } else {
            std::fprintf(stderr, "usage: trelmo-bench [--work DIR] [--no-large] [--cores 8,2]\n");
            return 2;
        }
    }
    try {
        if (child == "literal") {
            return child_literal(work);
        }
        if (child == "parts") {
            return child_parts(work);
        }
        if (child == "views") {
            make_views(work / "views");
            std::ofstream(work / "reference-job.txt") << job_file_text(reference_job());
            std::ofstream(work / "large-job.txt") << job_file_text(large_job());
            return 0;
        }
        const std::string self = fs::canonical("/proc/self/exe").string();
        cpu_set_t set;
        CPU_ZERO(&set);
        sched_getaffinity(0, sizeof set, &set);
        const int available = CPU_COUNT(&set);
        std::printf("trelmo-bench: %u hardware threads, %d in this process's CPU mask\n",
                    std::thread::hardware_concurrency(), available);
        make_views(work / "views");
        std::uintmax_t total = 0;
        for (int v = 1; v <= kViews; ++v) {
            total += fs::file_size(work / "views" / (std::to_string(v) + ".jpg"));
        }
        std::printf("views: 12 RGB JPEG of %zu x %zu, %.2f MB each on average (%s)\n", kViewW,
                    kViewH, static_cast<double>(total) / kViews / 1e6,
                    (work / "views").string().c_str());
        std::ofstream(work / "reference-job.txt") << job_file_text(reference_job());
        std::ofstream(work / "large-job.txt") << job_file_text(large_job());

        std::printf("\n== literal one-core pipeline (taskset -c 0)\n");
        if (run_process("taskset -c 0 " + quoted(self) + " --child literal --work " +
                        quoted(work.string()))
                .status != 0) {
            return 1;
        }
        auto lit = read_figures(work / "figures-literal.txt");
        std::printf("  reference job %.3f s (reading %.3f s)\n", lit["total"], lit["read"]);

        Bars bars;
        for (int cores : core_counts) {
            if (cores > available) {
                std::printf("\n(%d cores asked, %d available: skipped)\n", cores, available);
                continue;
            }
            if (reference_run(self, work, cores, lit["total"], bars) != 0) {
                return 1;
            }
        }
        if (large) {
            const int cores = std::min(8, available);
            const fs::space_info space = fs::space(work);
            if (space.available < (std::uintmax_t{16} << 30)) {
                std::printf("\n(large job skipped: %.1f GB free, 16 GB needed)\n",
                            static_cast<double>(space.available) / 1e9);
            } else if (large_run(work, cores, bars) != 0) {
                return 1;
            }
        }
        std::printf("\n%d bar(s) not met\n", bars.failed);
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "trelmo-bench: %s\n", e.what());
        return 1;
    }
}
