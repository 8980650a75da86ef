// The preview window offscreen: it opens a print made by the engine from solid-colour views,
// shows the view the eye meets first, follows the left and right keys and a drag of the
// slider with the expected pixels, shows the bands of a mismatched lens pitch; and the
// opening of bad files gives clear messages.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTest>
#include <QWheelEvent>
#include <cstdio>
#include <set>
#include <string>

#include "base/error.h"
#include "imaging/codecs/codec.h"
#include "preview/preview_args.h"
#include "preview/preview_model.h"
#include "preview/preview_window.h"
#include "preview/view_widget.h"
#include "seq2print/run/job_run.h"
#include "support/batch_process.h"
#include "support/test_support.h"

namespace trelmo {
namespace {

// The offscreen platform's notes about what it cannot do are not test output.
void quiet_handler(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (type == QtDebugMsg || type == QtInfoMsg || message.contains("propagateSizeHints") ||
        message.contains("XDG_RUNTIME_DIR")) {
        return;
    }
    std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
}

void ensure_app() {
    if (QApplication::instance() != nullptr) {
        return;
    }
    qInstallMessageHandler(quiet_handler);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", QByteArray("offscreen"));
    }
    static int argc = 1;
    static char name[] = "test_preview";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);
}

const PixelFormat kRGB8{ColorType::RGB, 8};

// File i (from 1) is one solid colour.
QColor colour_of_file(int i) {
    return QColor(30 + 60 * (i - 1), 200 - 50 * (i - 1), 90);
}

// A job whose calibration ratio is exactly 1 (300 = 50 * 2 * 3), three solid views in the
// job file's folder, and the print the engine makes of them.
class PreviewFixture : public ::testing::Test {
  protected:
    void make(const std::string& direction = "LR", std::size_t image_height = 30) {
        const std::string lpic = "50.0";
        test::write_file(dir.file("job.txt"),
                         "hppi:300.0\nvppi:100.0\nlpic:" + lpic +
                             "\nfw:20.0\nfh:10.0\nmarginh:2.0\nSequence direction:" + direction +
                             "\nImages format:png\nAlignment pattern position:ext\n");
        for (int i = 1; i <= 3; ++i) {
            const QColor c = colour_of_file(i);
            write_image(dir.file(std::to_string(i) + ".png"),
                        Image(40, image_height, kRGB8,
                              Color{static_cast<std::uint16_t>(c.red()),
                                    static_cast<std::uint16_t>(c.green()),
                                    static_cast<std::uint16_t>(c.blue()), 0}),
                        WriteOptions{});
        }
        EngineJob job;
        job.hppi = 300;
        job.vppi = 100;
        job.lpic = std::stod(lpic);
        job.fw = 20;
        job.fh = 10;
        job.marginh = 2;
        job.direction = direction;
        job.imformat = "png";
        job.tpos = "ext";
        test::ScriptedPrompt prompt;
        const JobResult r = run_job(job, dir.path().string(), prompt, JobRunHooks{});
        write_image(print(), r.image, WriteOptions{job.hppi, job.vppi, {}});
    }
    std::string print() const { return dir.file("print.tif"); }
    PreviewArgs args() const {
        PreviewArgs a;
        a.jobfile = dir.file("job.txt");
        a.print = print();
        return a;
    }

    test::TempDir dir;
};

// The colour at the middle of the drawn view.
QColor shown_colour(PreviewWindow& w) {
    QApplication::processEvents();
    const QImage shot = w.view_widget()->grab().toImage();
    const QRect r = w.view_widget()->view_rect();
    return shot.pixelColor(r.center());
}

// The file a slider position shows with three views under "LR": the eye's k-th strip is
// element 2 - k, which is file k + 1.
int file_at(const PreviewWindow& w) {
    return std::min(2, static_cast<int>(w.eye_position() * 3)) + 1;
}

QPoint handle_centre(QSlider* s) {
    QStyleOptionSlider opt;
    opt.initFrom(s);
    opt.orientation = s->orientation();
    opt.minimum = s->minimum();
    opt.maximum = s->maximum();
    opt.sliderPosition = s->sliderPosition();
    opt.sliderValue = s->value();
    opt.singleStep = s->singleStep();
    opt.pageStep = s->pageStep();
    opt.subControls = QStyle::SC_All;
    return s->style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderHandle, s).center();
}

TEST_F(PreviewFixture, OpensAndFollowsKeysAndSlider) {
    ensure_app();
    make();
    PreviewModel model = open_preview(args());
    EXPECT_EQ(model.views, 3);  // from the images beside the job file
    PreviewWindow w(std::move(model), "print.tif");
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));

    EXPECT_EQ(shown_colour(w), colour_of_file(1));
    QTest::keyClick(&w, Qt::Key_Right);
    EXPECT_EQ(shown_colour(w), colour_of_file(2));
    QTest::keyClick(&w, Qt::Key_Right);
    EXPECT_EQ(shown_colour(w), colour_of_file(3));
    QTest::keyClick(&w, Qt::Key_Right);  // already at the last view
    EXPECT_EQ(shown_colour(w), colour_of_file(3));
    QTest::keyClick(&w, Qt::Key_Left);
    EXPECT_EQ(shown_colour(w), colour_of_file(2));

    // Drag the handle to the left end and then to the right end; the view follows on the way.
    QSlider* s = w.slider();
    const int y = s->height() / 2;
    QTest::mousePress(s, Qt::LeftButton, {}, handle_centre(s));
    std::set<int> files_seen;
    for (int x = handle_centre(s).x(); x >= 0; x -= 4) {
        QTest::mouseMove(s, QPoint(x, y));
        files_seen.insert(file_at(w));
        EXPECT_EQ(shown_colour(w), colour_of_file(file_at(w))) << "at " << s->value();
    }
    for (int x = 0; x <= s->width(); x += 4) {
        QTest::mouseMove(s, QPoint(x, y));
        EXPECT_EQ(shown_colour(w), colour_of_file(file_at(w))) << "at " << s->value();
        files_seen.insert(file_at(w));
    }
    QTest::mouseRelease(s, Qt::LeftButton, {}, QPoint(s->width(), y));
    EXPECT_EQ(files_seen, (std::set<int>{1, 2, 3}));
    EXPECT_EQ(s->value(), s->maximum());
    EXPECT_EQ(shown_colour(w), colour_of_file(3));
}

TEST_F(PreviewFixture, TheMouseWheelOverTheViewMovesTheEye) {
    ensure_app();
    make();
    PreviewWindow w(open_preview(args()), "print.tif");
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    ViewWidget* v = w.view_widget();
    const auto turn = [v](int notches) {
        const QPointF at(v->width() / 2.0, v->height() / 2.0);
        QWheelEvent e(at, v->mapToGlobal(at), QPoint(), QPoint(0, 120 * notches), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(v, &e);
    };
    const int start = w.slider()->value();
    turn(-PreviewWindow::kStepsPerView);  // towards the user: one view to the right
    EXPECT_EQ(w.slider()->value(), start + PreviewWindow::kStepsPerView);
    EXPECT_EQ(shown_colour(w), colour_of_file(2));
    turn(3);
    EXPECT_EQ(w.slider()->value(), start + PreviewWindow::kStepsPerView - 3);
}

TEST_F(PreviewFixture, RightToLeftSequenceShowsTheLastFileFirst) {
    ensure_app();
    make("RL");
    PreviewWindow w(open_preview(args()), "print.tif");
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    EXPECT_EQ(shown_colour(w), colour_of_file(3));
    QTest::keyClick(&w, Qt::Key_End);
    EXPECT_EQ(shown_colour(w), colour_of_file(1));
}

TEST_F(PreviewFixture, AnotherLensPitchShowsBands) {
    ensure_app();
    make();
    PreviewWindow w(open_preview(args()), "print.tif");
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    EXPECT_DOUBLE_EQ(w.lens_pitch()->value(), 50.0);
    const auto colours = [&w] {
        std::set<QRgb> seen;
        const QImage& v = w.view_widget()->view();
        for (int x = 0; x < v.width(); ++x) {
            seen.insert(v.pixel(x, v.height() / 2));
        }
        return seen.size();
    };
    EXPECT_EQ(colours(), 1u);
    w.lens_pitch()->setFocus();
    w.lens_pitch()->selectAll();
    QTest::keyClicks(w.lens_pitch(), "44");
    QTest::keyClick(w.lens_pitch(), Qt::Key_Return);
    EXPECT_DOUBLE_EQ(w.lens_pitch()->value(), 44.0);
    EXPECT_EQ(colours(), 3u);
}

TEST_F(PreviewFixture, ViewCountCanBeChosenWhenItCannotBeKnown) {
    ensure_app();
    make("LR", 20);  // a picture that fills the 20 x 10 mm frame
    // Without the images beside the job the count is not known; the finest one is taken.
    for (int i = 1; i <= 3; ++i) {
        std::filesystem::remove(dir.file(std::to_string(i) + ".png"));
    }
    PreviewModel model = open_preview(args());
    ASSERT_GT(model.fitting_views.size(), 1u);
    EXPECT_EQ(model.views, model.fitting_views.back());
    PreviewWindow w(std::move(model), "print.tif");
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    const int three = w.views_box()->findText("3");
    ASSERT_GE(three, 0);
    w.views_box()->setCurrentIndex(three);
    EXPECT_EQ(w.slider()->maximum() + 1, 3 * PreviewWindow::kStepsPerView);
    QTest::keyClick(&w, Qt::Key_Home);
    EXPECT_EQ(shown_colour(w), colour_of_file(1));
    QTest::keyClick(&w, Qt::Key_Right);
    EXPECT_EQ(shown_colour(w), colour_of_file(2));
}

TEST_F(PreviewFixture, BadFilesGiveClearErrors) {
    make();
    PreviewArgs a = args();
    struct Case {
        const char* what;
        std::function<void(PreviewArgs&)> change;
        std::string expected;
    };
    const Case cases[] = {
        {"a print of another job",
         [&](PreviewArgs& p) {
             test::write_file(dir.file("other.txt"),
                              "hppi:300.0\nvppi:100.0\nlpic:50.0\nfw:30.0\nfh:10.0\nmarginh:2.0\n"
                              "Sequence direction:LR\nImages format:png\n"
                              "Alignment pattern position:ext\n");
             p.jobfile = dir.file("other.txt");
         },
         "is not a print of the job"},
        {"a file that is no image",
         [&](PreviewArgs& p) {
             test::write_file(dir.file("junk.tif"), "not an image at all");
             p.print = dir.file("junk.tif");
         },
         "Cannot read image"},
        {"a missing print", [&](PreviewArgs& p) { p.print = dir.file("none.tif"); },
         "Cannot read image"},
        {"a missing job file", [&](PreviewArgs& p) { p.jobfile = dir.file("none.txt"); },
         "none.txt"},
        {"a view count the print does not fit", [&](PreviewArgs& p) { p.views = 1000; },
         "is not a print of this job with 1000 views"},
        {"a sequence folder without images",
         [&](PreviewArgs& p) { p.sequence = dir.file("print.tif") + "-none"; },
         "No sequence images"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PreviewArgs p = a;
        c.change(p);
        const std::string msg = test::error_of([&] { open_preview(p); });
        EXPECT_NE(msg.find(c.expected), std::string::npos) << msg;
    }
}

// A sequence folder whose name holds an escape sequence: the error names file 1 with the
// control bytes shown as "?", as every message shows paths.
TEST_F(PreviewFixture, ASequenceFolderWithControlBytesIsNamedWithoutThem) {
    make();
    PreviewArgs p = args();
    p.sequence = dir.file("seq\x1b[2J");
    std::filesystem::create_directory(p.sequence);
    write_image(p.sequence + "/1.png", Image(1, 5000, kRGB8), WriteOptions{});
    const std::string msg = test::error_of([&] { open_preview(p); });
    EXPECT_NE(msg.find("\"" + dir.file("seq?[2J/1.png") + "\""), std::string::npos) << msg;
    EXPECT_EQ(msg.find('\x1b'), std::string::npos) << msg;
}

TEST(PreviewArgs, CommandLine) {
    const PreviewCommand c = parse_preview_args({"--views", "12", "job.txt", "print.tif"});
    EXPECT_EQ(c.args.views, 12);
    EXPECT_EQ(c.args.jobfile, "job.txt");
    EXPECT_EQ(c.args.print, "print.tif");
    EXPECT_EQ(parse_preview_args({"--sequence", "seq", "j", "p"}).args.sequence, "seq");
    EXPECT_TRUE(parse_preview_args({"--help"}).help);
    for (const auto& bad : std::vector<std::vector<std::string>>{{"job.txt"},
                                                                 {"a", "b", "c"},
                                                                 {"--views", "0", "a", "b"},
                                                                 {"--views", "2.5", "a", "b"},
                                                                 {"--views"},
                                                                 {"--frobnicate", "a", "b"}}) {
        EXPECT_THROW(parse_preview_args(bad), Error);
    }
    // A whole number over the limit says the limit (guards: it said "needs a whole number").
    struct Wording {
        const char* value;
        const char* message;
    };
    const Wording wordings[] = {
        {"99999999999999999999",
         "--views takes at most 1000000 views, not \"99999999999999999999\""},
        {"1e400", "--views takes at most 1000000 views, not \"1e400\""},
        {"1000001", "--views takes at most 1000000 views, not \"1000001\""},
        {"2.5", "--views needs a whole number of views from 1 to 1000000, not \"2.5\""},
        {"x", "--views needs a whole number of views from 1 to 1000000, not \"x\""},
    };
    for (const Wording& w : wordings) {
        EXPECT_EQ(test::error_of([&] {
                      parse_preview_args({"--views", w.value, "a", "b"});
                  }),
                  w.message);
    }
    EXPECT_EQ(parse_preview_args({"--views", "1000000", "a", "b"}).args.views, 1000000);
}

TEST(PreviewArgs, QtsOwnOptionsAreLeftToQt) {
    const SplitArgs s = split_qt_options(
        {"-platform", "offscreen", "--views", "3", "-reverse", "job.txt", "--", "-style", "p"});
    EXPECT_EQ(s.platform, "offscreen");
    EXPECT_EQ(s.qt, (std::vector<std::string>{"-platform", "offscreen", "-reverse"}));
    EXPECT_EQ(s.own, (std::vector<std::string>{"--views", "3", "job.txt", "--", "-style", "p"}));
}

// trelmo-preview run as a process with `environment` (a shell prefix such as "env -u DISPLAY"):
// its exit status and standard error. A program that waits for a box nobody can click is
// stopped by `timeout` and shows as status 124.
struct PreviewRun {
    int status = -1;
    std::string err;
};

PreviewRun run_preview(const test::TempDir& dir, const std::string& environment,
                       const std::vector<std::string>& args) {
    std::string cmd = "timeout 60 " + environment + " " + test::shell_quoted(TRELMO_PREVIEW_EXE);
    for (const std::string& a : args) {
        cmd += " " + test::shell_quoted(a);
    }
    const std::string err = dir.file("stderr.txt");
    cmd += " >/dev/null 2>" + test::shell_quoted(err) + " </dev/null";
    const int raw = std::system(cmd.c_str());
    PreviewRun r;
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    r.err = test::read_file(err);
    return r;
}

TEST(PreviewProgram, AFailureToOpenIsToldOnStandardErrorAndEndsAtOnceWithoutAScreen) {
    // Guards: the message went only to a modal box, so offscreen or from a script the program
    // waited for ever and said nothing.
    test::TempDir dir;
    test::write_file(dir.file("job.txt"),
                     "hppi:600.0\nvppi:300.0\nlpic:40.0\nfw:20.0\nfh:10.0\nmarginh:2.0\n"
                     "Sequence direction:LR\nImages format:png\nAlignment pattern position:ext\n");
    const std::string missing = dir.file("missing.tif");
    const char* const environments[] = {
        "env QT_QPA_PLATFORM=offscreen",
        "env QT_QPA_PLATFORM=minimal",
        "env -u QT_QPA_PLATFORM -u DISPLAY -u WAYLAND_DISPLAY",
        "env -u QT_QPA_PLATFORM DISPLAY=",
    };
    for (const char* environment : environments) {
        SCOPED_TRACE(environment);
        const PreviewRun r = run_preview(dir, environment, {dir.file("job.txt"), missing});
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find("trelmo-preview: "), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("missing.tif"), std::string::npos) << r.err;
    }
    const PreviewRun no_job =
        run_preview(dir, "env QT_QPA_PLATFORM=offscreen", {dir.file("nojob.txt"), missing});
    EXPECT_EQ(no_job.status, 1);
    EXPECT_NE(no_job.err.find("nojob.txt"), std::string::npos) << no_job.err;
    const PreviewRun usage = run_preview(dir, "env -u DISPLAY", {"--views", "0", "a", "b"});
    EXPECT_EQ(usage.status, 2);
    EXPECT_NE(usage.err.find("usage: trelmo-preview"), std::string::npos) << usage.err;
}

}  // namespace
}  // namespace trelmo
