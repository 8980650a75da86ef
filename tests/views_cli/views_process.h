// trelmo-views run as a process by the tests: its output and status, and the work folder of
// a small scene (a picture, its depth map, a job, layers).
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "imaging/codecs/codec.h"
#include "support/pixel_test_util.h"
#include "support/test_support.h"

namespace trelmo::views_test {

namespace fs = std::filesystem;

struct ProcessRun {
    int status = -1;
    std::string out;
    std::string err;
};

inline std::string quoted(const std::string& s) {
    std::string q = "'";
    for (const char c : s) {
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return q + "'";
}

// Runs `exe` with `args` in the folder `cwd`; `before` is shell text run first (limits).
inline ProcessRun run_in(const std::string& cwd, const std::string& exe,
                         const std::vector<std::string>& args, const std::string& before = "") {
    std::string cmd = "cd " + quoted(cwd) + " && " + before + quoted(exe);
    for (const std::string& a : args) {
        cmd.push_back(' ');
        cmd.append(quoted(a));
    }
    const std::string out = cwd + "/../stdout.txt";
    const std::string err = cwd + "/../stderr.txt";
    cmd += " >" + quoted(out) + " 2>" + quoted(err) + " </dev/null";
    const int raw = std::system(cmd.c_str());
    ProcessRun r;
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    r.out = test::read_file(out);
    r.err = test::read_file(err);
    return r;
}

// A work folder holding a 60 x 40 picture, its depth map and a job, inside a temporary one.
struct Scene {
    test::TempDir top;
    std::string dir;

    Scene() {
        dir = top.file("work");
        fs::create_directory(dir);
        write_image(dir + "/picture.png", test::random_image(60, 40, test::kRGB8, 7),
                    WriteOptions{});
        Image map(60, 40, test::kL16, Color{20000, 0, 0, 0});
        for (std::size_t y = 10; y < 30; ++y) {
            for (std::size_t x = 20; x < 40; ++x) {
                reinterpret_cast<std::uint16_t*>(map.row(y))[x] = 60000;
            }
        }
        write_image(dir + "/depth.png", map, WriteOptions{});
        // 600 / 40 = 15 whole pixels per lens; 60 x 40 in 30 x 20 mm: 47 cells.
        write("job.txt", job_text("600.0", "40.0"));
        write("layers.txt", "0.2 back.png\n1 front.png\n");
        write_image(dir + "/back.png", Image(60, 40, test::kRGBA8, Color{10, 200, 30, 255}),
                    WriteOptions{});
        write_image(dir + "/front.png", Image(60, 40, test::kRGBA8, Color{200, 20, 30, 0}),
                    WriteOptions{});
    }

    static std::string job_text(const std::string& hppi, const std::string& lpic) {
        return "hppi:" + hppi + "\nvppi:300.0\nlpic:" + lpic +
               "\nfw:30.0\nfh:20.0\nmarginh:2.0\nSequence direction:LR\nImages format:tif\n"
               "Alignment pattern position:ext\n";
    }
    void write(const std::string& name, const std::string& text) const {
        test::write_file(dir + "/" + name, text);
    }
    ProcessRun views(const std::vector<std::string>& args, const std::string& before = "") const {
        return run_in(dir, TRELMO_VIEWS_EXE, args, before);
    }
    std::vector<std::string> names() const { return test::names_in(dir); }
};

// Starts trelmo-views in `dir` with `args`; returns its process id.
inline pid_t start_views(const std::string& dir, const std::vector<std::string>& args) {
    const pid_t child = ::fork();
    if (child == 0) {
        if (::chdir(dir.c_str()) != 0) {
            _exit(127);
        }
        std::vector<std::string> all = {TRELMO_VIEWS_EXE};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& a : all) {
            argv.push_back(a.data());
        }
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        _exit(127);
    }
    return child;
}

}  // namespace trelmo::views_test
