// trelmo-align as a process: a camera's folder in natural name order aligned into a numbered
// sequence whose frames match the true views, the direction of a folder, a pair and an MPO of
// the same JPEG streams giving the same bytes, full depth and CMYK and profiles kept, the
// report, and every refusal with its exit status and nothing written.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "align_cli/frame_sources.h"
#include "imaging/codecs/codec.h"
#include "support/camera_scene.h"
#include "support/mpo_fixture.h"
#include "support/test_support.h"

namespace trelmo {
namespace {

namespace fs = std::filesystem;
using test::CameraScene;
using test::RigDisturbance;

struct ProcessRun {
    int status = -1;
    std::string out;
    std::string err;
};

std::string quoted(const std::string& s) {
    std::string q = "'";
    for (const char c : s) {
        if (c == '\'') {
            q += "'\\''";
        } else {
            q += c;
        }
    }
    q += "'";
    return q;
}

const std::vector<RigDisturbance>& rig() {
    static const std::vector<RigDisturbance> d{
        {1.2, 1.015, 3.0, -8.0, {1.15, 1.1, 1.2}},  {-0.7, 0.99, -2.0, 5.0, {0.9, 0.85, 0.9}},
        {0.0, 1.0, 0.0, 0.0, {1.0, 1.0, 1.0}},      {0.5, 0.985, 1.0, 9.0, {1.1, 1.15, 1.05}},
        {-1.4, 1.01, -4.0, -6.0, {0.85, 0.9, 0.8}},
    };
    return d;
}

// A work folder with the frames of a rail shoot named as a camera names them.
struct Shoot {
    test::TempDir top;
    std::string dir;
    CameraScene scene{640, 420, 5, 2};

    Shoot() {
        dir = top.file("work");
        fs::create_directory(dir);
    }
    // The camera's names: IMG_8 ... IMG_12, so that plain text order would put 10 first.
    static std::string camera_name(std::size_t k, const char* ext = ".png") {
        return "IMG_" + std::to_string(8 + k) + ext;
    }
    void write_frames(const std::string& folder, int bits = 8, const char* ext = ".png") const {
        fs::create_directories(dir + "/" + folder);
        for (std::size_t k = 0; k < 5; ++k) {
            write_image(dir + "/" + folder + "/" + camera_name(k, ext),
                        scene.frame(k, rig()[k], bits), WriteOptions{});
        }
    }
    // The frames as ink amounts (no black ink): CMYK TIFF files.
    void write_cmyk_frames(const std::string& folder) const {
        fs::create_directories(dir + "/" + folder);
        for (std::size_t k = 1; k < 4; ++k) {
            const Image rgb = scene.frame(k, rig()[k]);
            Image cmyk(rgb.width(), rgb.height(), PixelFormat{ColorType::CMYK, 8});
            for (std::size_t y = 0; y < rgb.height(); ++y) {
                for (std::size_t x = 0; x < rgb.width(); ++x) {
                    for (int c = 0; c < 3; ++c) {
                        cmyk.row(y)[4 * x + c] =
                            static_cast<std::uint8_t>(255 - rgb.row(y)[3 * x + c]);
                    }
                    cmyk.row(y)[4 * x + 3] = 0;
                }
            }
            write_image(dir + "/" + folder + "/c" + std::to_string(k) + ".tif", cmyk,
                        WriteOptions{});
        }
    }
    ProcessRun align(const std::vector<std::string>& args) const {
        std::string cmd = "cd " + quoted(dir) + " && " + quoted(TRELMO_ALIGN_EXE);
        for (const std::string& a : args) {
            cmd += ' ';
            cmd += quoted(a);
        }
        const std::string out = top.file("stdout.txt"), err = top.file("stderr.txt");
        cmd += " >" + quoted(out) + " 2>" + quoted(err) + " </dev/null";
        const int raw = std::system(cmd.c_str());
        ProcessRun r;
        r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        r.out = test::read_file(out);
        r.err = test::read_file(err);
        return r;
    }
    std::string key() const {
        return std::to_string(static_cast<int>(scene.key_x())) + "," +
               std::to_string(static_cast<int>(scene.key_y()));
    }
};

std::size_t count_lines(const std::string& s) {
    return static_cast<std::size_t>(std::count(s.begin(), s.end(), '\n'));
}

// PSNR of `aligned` against view k of the scene, over the output's place in the reference's
// grid (found from the report's crop line).
double psnr_against_view(const CameraScene& scene, std::size_t k, const Image& aligned,
                         std::size_t ox, std::size_t oy) {
    double sum = 0.0;
    for (std::size_t y = 0; y < aligned.height(); ++y) {
        for (std::size_t x = 0; x < aligned.width(); ++x) {
            const auto c = scene.view_colour(k, double(ox + x), double(oy + y));
            for (int ch = 0; ch < 3; ++ch) {
                const double d = aligned.row(y)[3 * x + ch] - std::round(c[ch] * 255.0);
                sum += d * d;
            }
        }
    }
    return 10.0 * std::log10(255.0 * 255.0 * 3.0 * aligned.width() * aligned.height() / sum);
}

// The crop's corner from the report line "cropped to W x H at X,Y, ...".
std::pair<std::size_t, std::size_t> crop_corner(const std::string& out) {
    const std::size_t at = out.find(" at ", out.find("cropped to "));
    std::size_t x = 0, y = 0;
    std::sscanf(out.c_str() + at + 4, "%zu,%zu", &x, &y);
    return {x, y};
}

TEST(TrelmoAlign, AlignsACameraFolderInNaturalNameOrder) {
    const Shoot s;
    s.write_frames("shoot");
    const ProcessRun r = s.align({"--key", s.key(), "shoot", "out"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    // One line per frame, the key, the crop and the summary.
    EXPECT_EQ(count_lines(r.out), 8u) << r.out;
    EXPECT_NE(r.out.find("frame 1 (IMG_8.png): vertical offset "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("frame 3 (IMG_10.png): reference"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("frame 5 (IMG_12.png): vertical offset "), std::string::npos);
    EXPECT_NE(r.out.find("5 frames aligned in out: largest residual "), std::string::npos);
    EXPECT_EQ(test::names_in(s.dir + "/out"),
              (std::vector<std::string>{"1.png", "2.png", "3.png", "4.png", "5.png", "LR.txt"}));
    EXPECT_EQ(test::names_in(s.dir), (std::vector<std::string>{"out", "shoot"}));
    const auto [ox, oy] = crop_corner(r.out);
    for (std::size_t k = 0; k < 5; ++k) {
        const Image aligned = read_image(s.dir + "/out/" + std::to_string(k + 1) + ".png").image;
        EXPECT_GE(psnr_against_view(s.scene, k, aligned, ox, oy), 45.0) << k;
    }
    // The reference is only cropped: its pixels are the reference frame's.
    const Image ref = read_image(s.dir + "/shoot/IMG_10.png").image;
    const Image out3 = read_image(s.dir + "/out/3.png").image;
    for (std::size_t y = 0; y < out3.height(); y += 37) {
        EXPECT_EQ(0, std::memcmp(out3.row(y), ref.row(oy + y) + 3 * ox, out3.row_bytes()));
    }
}

TEST(TrelmoAlign, NamesSortAsACameraNumbersThem) {
    const std::vector<std::string> sorted{"IMG_0009.JPG", "img_10.jpg",  "IMG_10a.JPG",
                                          "IMG_11.JPG",   "IMG_100.JPG", "shot2-1.tif",
                                          "shot2-10.tif", "shot10-1.tif"};
    for (std::size_t i = 0; i + 1 < sorted.size(); ++i) {
        EXPECT_TRUE(natural_less(sorted[i], sorted[i + 1])) << sorted[i] << " " << sorted[i + 1];
        EXPECT_FALSE(natural_less(sorted[i + 1], sorted[i])) << sorted[i];
    }
}

TEST(TrelmoAlign, AFolderThatRunsRightToLeftIsTurnedAndTheReverseOrderIsWarned) {
    const Shoot s;
    s.write_frames("shoot");
    // The same frames named in the other order: their disparities run right to left.
    fs::create_directory(s.dir + "/rl");
    for (std::size_t k = 0; k < 5; ++k) {
        fs::copy_file(s.dir + "/shoot/" + Shoot::camera_name(k),
                      s.dir + "/rl/" + Shoot::camera_name(4 - k));
    }
    ProcessRun r = s.align({"--key", s.key(), "--quiet", "rl", "out1"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("warning: the frames are in the reverse order of their disparities "
                         "(they run right to left): use --order rl."),
              std::string::npos)
        << r.err;
    // --order rl, or the folder's indicator RL.txt, puts them right; the output is the same.
    r = s.align({"--key", s.key(), "--quiet", "--order", "rl", "rl", "out2"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    test::write_file(s.dir + "/rl/RL.txt", "right to left\n");
    r = s.align({"--key", s.key(), "--quiet", "rl", "out3"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    for (const char* f : {"1.png", "3.png", "5.png"}) {
        EXPECT_EQ(test::read_file(s.dir + "/out2/" + f), test::read_file(s.dir + "/out3/" + f));
    }
}

TEST(TrelmoAlign, APairAndAnMpoOfTheSameStreamsGiveTheSameBytes) {
    const Shoot s;
    std::vector<test::MpoImage> images;
    for (std::size_t k : {1, 2}) {
        std::string jpg = s.top.file("v");
        jpg += std::to_string(k);
        jpg += ".jpg";
        write_image(jpg, s.scene.frame(k, rig()[k]), WriteOptions{});
        images.push_back(test::MpoImage{test::read_file(jpg), 0x020002, std::uint32_t(k)});
    }
    const std::string mpo = test::mpo_file(images);
    test::write_file(s.dir + "/pair.mpo", mpo);
    test::write_file(s.dir + "/left.jpg", test::mpo_stream(mpo, 0));
    test::write_file(s.dir + "/right.jpg", test::mpo_stream(mpo, 1));
    const ProcessRun a = s.align({"--mpo", "pair.mpo", "from_mpo"});
    ASSERT_EQ(a.status, 0) << a.err;
    const ProcessRun b = s.align({"--pair", "left.jpg", "right.jpg", "from_pair"});
    ASSERT_EQ(b.status, 0) << b.err;
    EXPECT_NE(a.out.find("frame 1 (pair.mpo view 1): reference"), std::string::npos) << a.out;
    EXPECT_NE(b.out.find("frame 1 (left.jpg): reference"), std::string::npos) << b.out;
    // Camera JPEGs are not encoded again lossily: PNG by default.
    for (const char* f : {"1.png", "2.png"}) {
        const std::string bytes = test::read_file(s.dir + "/from_mpo/" + f);
        EXPECT_FALSE(bytes.empty());
        EXPECT_EQ(bytes, test::read_file(s.dir + "/from_pair/" + f)) << f;
    }
}

TEST(TrelmoAlign, SixteenBitFramesStaySixteenBitInTiffWithTheirProfile) {
    const Shoot s;
    fs::create_directory(s.dir + "/deep");
    const std::vector<std::uint8_t> profile = [] {
        std::vector<std::uint8_t> p(132, 0);  // a header-only stand-in the writer keeps as is
        p[3] = 132;
        return p;
    }();
    for (std::size_t k = 1; k < 4; ++k) {
        WriteOptions w;
        w.icc_profile = profile;
        write_image(s.dir + "/deep/f" + std::to_string(k) + ".tif", s.scene.frame(k, rig()[k], 16),
                    w);
    }
    const ProcessRun r = s.align({"--key", s.key(), "--no-crop", "deep", "out"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("the reference's size kept (640 x 420); the uncovered border, up to "),
              std::string::npos)
        << r.out;
    for (const char* f : {"1.tif", "2.tif", "3.tif"}) {
        const DecodedImage d = read_image(s.dir + "/out/" + f);
        EXPECT_EQ(d.image.format().bits, 16) << f;
        EXPECT_EQ(d.image.width(), 640u);
        EXPECT_EQ(d.image.height(), 420u);
        EXPECT_EQ(d.icc_profile, profile) << f;
    }
}

TEST(TrelmoAlign, CmykFramesStayCmykWithoutExposureMatching) {
    const Shoot s;
    s.write_cmyk_frames("cmyk");
    const ProcessRun r = s.align({"--key", s.key(), "cmyk", "out"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("CMYK frames: no exposure matching"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("gains"), std::string::npos) << r.out;
    EXPECT_EQ(test::names_in(s.dir + "/out"),
              (std::vector<std::string>{"1.tif", "2.tif", "3.tif", "LR.txt"}));
    EXPECT_TRUE(read_image(s.dir + "/out/2.tif").image.format().is_cmyk());
}

// A job of the views' test form: 30 x 20 mm at `lpic` lenses per inch, TIFF images.
std::string job_text(const std::string& lpic) {
    std::string t = "hppi:600.0\nvppi:300.0\nlpic:";
    t += lpic;
    t += "\nfw:30.0\nfh:20.0\nmarginh:2.0\nSequence direction:LR\nImages format:tif\n"
         "Alignment pattern position:ext\n";
    return t;
}

TEST(TrelmoAlign, WithAJobTheParallaxIsInLensWidthsAndTheFormatIsTheJobs) {
    const Shoot s;
    s.write_frames("shoot");
    // 40 lenses per inch over 30 mm: about 47 lenses, some 13 px of the output each; the
    // steps of -4 to +3 px stay well under one.
    test::write_file(s.dir + "/coarse.txt", job_text("40.0"));
    ProcessRun r = s.align({"--key", s.key(), "--job", "coarse.txt", "shoot", "out1"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_NE(r.out.find(" lens widths)"), std::string::npos) << r.out;
    EXPECT_EQ(test::names_in(s.dir + "/out1"),
              (std::vector<std::string>{"1.tif", "2.tif", "3.tif", "4.tif", "5.tif", "LR.txt"}));
    // 200 lenses per inch: under 3 px a lens, and every step moves points by more.
    test::write_file(s.dir + "/fine.txt", job_text("200.0"));
    r = s.align({"--key", s.key(), "--job", "fine.txt", "--quiet", "shoot", "out2"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("warning: the step from frame 1 to frame 2 moves points by "),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("lens widths, more than one: at print they jump."), std::string::npos);
}

TEST(TrelmoAlign, NoExposureLeavesTheGainsOut) {
    const Shoot s;
    s.write_frames("shoot");
    ProcessRun r = s.align({"--key", s.key(), "shoot", "matched"});
    ASSERT_EQ(r.status, 0) << r.err;
    r = s.align({"--key", s.key(), "--no-exposure", "shoot", "plain"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("exposure left as it is (--no-exposure)"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("gains"), std::string::npos) << r.out;
    // Frame 1 was shot 15 % brighter in red: matched, it is darker than as shot.
    const Image matched = read_image(s.dir + "/matched/1.png").image;
    const Image plain = read_image(s.dir + "/plain/1.png").image;
    double sum_matched = 0.0, sum_plain = 0.0;
    for (std::size_t y = 0; y < plain.height(); ++y) {
        for (std::size_t x = 0; x < plain.width(); ++x) {
            sum_matched += matched.row(y)[3 * x];
            sum_plain += plain.row(y)[3 * x];
        }
    }
    EXPECT_LT(sum_matched, 0.97 * sum_plain);
}

TEST(TrelmoAlign, AToedInRigsKeystoneIsWarnedWithItsSize) {
    const Shoot s;
    fs::create_directory(s.dir + "/toed");
    for (std::size_t k = 1; k < 4; ++k) {
        RigDisturbance d = rig()[k];
        d.keystone = k == 3 ? 2.5 : 0.0;
        write_image(s.dir + "/toed/t" + std::to_string(k) + ".png", s.scene.frame(k, d),
                    WriteOptions{});
    }
    const ProcessRun r = s.align({"--key", s.key(), "--quiet", "toed", "out"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("warning: frame 3 (t3.png) shows a keystone of "), std::string::npos)
        << r.err;
    EXPECT_EQ(r.err.find("frame 1 (t1.png) shows a keystone"), std::string::npos) << r.err;
    // Its size: the rows at the corners moved by 2.5 px.
    const std::size_t at = r.err.find("shows a keystone of ");
    ASSERT_NE(at, std::string::npos);
    EXPECT_NEAR(std::atof(r.err.c_str() + at + 20), 2.5, 0.5) << r.err;
}

TEST(TrelmoAlign, AnEndSignalAtAnyMomentLeavesAllOrNothing) {
    const Shoot s;
    s.write_frames("shoot");
    std::mt19937 random(2027);
    int cut = 0;
    for (int round = 0; round < 6; ++round) {
        const std::string out = "out" + std::to_string(round);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            if (::chdir(s.dir.c_str()) != 0) {
                _exit(127);
            }
            const std::string exe = TRELMO_ALIGN_EXE;
            ::execl(exe.c_str(), exe.c_str(), "--quiet", "shoot", out.c_str(),
                    static_cast<char*>(nullptr));
            _exit(127);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(random() % 700));
        ::kill(child, SIGTERM);
        int raw = 0;
        ASSERT_EQ(::waitpid(child, &raw, 0), child);
        if (WIFSIGNALED(raw)) {
            ++cut;
            // A signal after the folder was moved into place but before the program ended
            // leaves the whole sequence; any earlier one leaves nothing.
            if (fs::exists(s.dir + "/" + out)) {
                EXPECT_EQ(test::names_in(s.dir + "/" + out).size(), 6u) << round;
            }
        } else {
            EXPECT_EQ(WEXITSTATUS(raw), 0) << round;
            EXPECT_EQ(test::names_in(s.dir + "/" + out).size(), 6u) << round;
        }
        // No temporary folder is left beside the output.
        for (const std::string& n : test::names_in(s.dir)) {
            EXPECT_NE(n[0], '.') << n;
        }
    }
    EXPECT_GT(cut, 0);
}

// A bad input: the arguments, what the message must hold, and the exit status.
struct Refusal {
    const char* what;
    std::vector<std::string> args;
    const char* message;
    int status;
};

TEST(TrelmoAlign, AReportThatCannotBeWrittenIsAFailure) {
    // Standard output on a full disk: the help, the version and the run's report are lost,
    // so the program must not end as if they had been given.
    const Shoot s;
    s.write_frames("shoot");
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"--help"}, {"--version"}, {"--key", s.key(), "shoot", "out"}}) {
        std::string cmd = "cd " + quoted(s.dir) + " && " + quoted(TRELMO_ALIGN_EXE);
        for (const std::string& a : args) {
            cmd += ' ' + quoted(a);
        }
        const std::string err = s.top.file("stderr.txt");
        cmd += " >/dev/full 2>" + quoted(err) + " </dev/null";
        const int raw = std::system(cmd.c_str());
        const std::string said = test::read_file(err);
        EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 1) << args.front() << " " << raw;
        EXPECT_EQ(said.rfind("trelmo-align: cannot write to standard output", 0), 0u) << said;
    }
}

TEST(TrelmoAlign, BadInputIsRefusedInOneLineAndNothingIsWritten) {
    const Shoot s;
    s.write_frames("shoot");
    // Frames of different sizes.
    fs::create_directory(s.dir + "/sizes");
    write_image(s.dir + "/sizes/a1.png", s.scene.frame(1, rig()[1]), WriteOptions{});
    write_image(s.dir + "/sizes/a2.png", test::random_image(300, 200, PixelFormat{}, 3),
                WriteOptions{});
    // Frames of different formats: 8-bit and 16-bit.
    fs::create_directory(s.dir + "/formats");
    write_image(s.dir + "/formats/b1.png", s.scene.frame(1, rig()[1]), WriteOptions{});
    write_image(s.dir + "/formats/b2.png", s.scene.frame(2, rig()[2], 16), WriteOptions{});
    // One frame.
    fs::create_directory(s.dir + "/one");
    fs::copy_file(s.dir + "/shoot/IMG_8.png", s.dir + "/one/IMG_8.png");
    // Unrelated pictures: the scene and a picture of noise.
    fs::create_directory(s.dir + "/unrelated");
    fs::copy_file(s.dir + "/shoot/IMG_8.png", s.dir + "/unrelated/a.png");
    write_image(s.dir + "/unrelated/b.png", test::random_image(640, 420, PixelFormat{}, 9),
                WriteOptions{});
    // An MPO whose index points past its end.
    write_image(s.top.file("v.jpg"), s.scene.frame(1, rig()[1]), WriteOptions{});
    const std::string jpeg = test::read_file(s.top.file("v.jpg"));
    std::string mpo = test::mpo_file({{jpeg, 0x020002, 1}, {jpeg, 0x020002, 2}});
    test::write_file(s.dir + "/broken.mpo", mpo.substr(0, mpo.size() - 500));
    // A folder holding a stereo MPO file under a JPEG name, beside a plain JPEG.
    fs::create_directory(s.dir + "/hidden");
    test::write_file(s.dir + "/hidden/DSCF0001.JPG", mpo);
    fs::copy_file(s.top.file("v.jpg"), s.dir + "/hidden/DSCF0002.JPG");
    s.write_cmyk_frames("cmyk");
    // An output folder that holds a sequence.
    fs::create_directory(s.dir + "/full");
    fs::copy_file(s.dir + "/shoot/IMG_8.png", s.dir + "/full/1.png");
    const std::vector<Refusal> cases{
        {"sizes differ", {"sizes", "out"}, "is 300 x 200 pixels", 1},
        {"formats differ", {"formats", "out"}, "the frames of a sequence must be of one format", 1},
        {"one frame", {"one", "out"}, "There is only one frame to align (\"IMG_8.png\")", 1},
        {"unrelated", {"unrelated", "out"}, "Cannot align frame 2 (\"b.png\")", 1},
        {"broken MPO", {"--mpo", "broken.mpo", "out"}, "lies outside the file", 1},
        {"MPO as a frame",
         {"hidden", "out"},
         "DSCF0001.JPG\" is a multi-picture (MPO) file of several views: give it alone with --mpo",
         1},
        {"key outside",
         {"--key", "900,10", "shoot", "out"},
         "The key point 900,10 lies outside the reference frame \"IMG_10.png\"",
         1},
        {"holds a sequence", {"shoot", "full"}, "already holds a sequence (1.png)", 1},
        {"CMYK as JPEG", {"--format", "jpg", "cmyk", "out"}, "which only TIFF holds", 1},
        {"reference", {"--reference", "9", "shoot", "out"}, "--reference 9 names no frame", 1},
        {"usage: operands", {"shoot"}, "SEQUENCE_DIR and OUTDIR are needed", 2},
        {"usage: order", {"--order", "up", "shoot", "out"}, "--order needs lr or rl", 2},
        {"usage: key", {"--key", "12", "shoot", "out"}, "--key needs X,Y", 2},
        {"usage: both",
         {"--pair", "--mpo", "x.mpo", "a", "b", "out"},
         "cannot be used together",
         2},
    };
    for (const Refusal& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<std::string> before = test::names_in(s.dir);
        const std::vector<std::string> full_before = test::names_in(s.dir + "/full");
        const ProcessRun r = s.align(c.args);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(r.err.rfind("trelmo-align: ", 0), 0u) << r.err;
        if (c.status == 1) {
            EXPECT_EQ(count_lines(r.err), 1u) << r.err;
        }
        EXPECT_EQ(test::names_in(s.dir), before);
        EXPECT_EQ(test::names_in(s.dir + "/full"), full_before);
    }
}

}  // namespace
}  // namespace trelmo
