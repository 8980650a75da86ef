// The views step's stereo pair source offscreen, its files chosen through the step's dialogs:
// the views and the depth map written equal trelmo-views --pair/--mpo's own, the depth map is
// shown beside the left picture, a click on the left picture gives the run its key subject, a
// pair of one picture twice is refused with nothing written, and a close while the views are
// written leaves no folder behind. Once both pictures are chosen a wobble of reduced copies
// shows, ending on the aligned cameras, made again for a new key subject or view count.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCloseEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "app/qt_test_app.h"
#include "app/scripted_dialogs.h"
#include "imaging/codecs/codec.h"
#include "preview/view_widget.h"
#include "support/batch_process.h"
#include "support/mpo_fixture.h"
#include "support/test_support.h"
#include "views/true_scene.h"
#include "workshop/step_messages.h"
#include "workshop/views_page.h"
#include "workshop/workshop_input.h"
#include "workshop/workshop_window.h"

namespace trelmo {
namespace {

namespace fs = std::filesystem;
using test::click;
using test::click_indicator;
using test::type_into;

constexpr int kWorkTimeoutMs = 120000;
constexpr double kBaseline = 16.0;

// A textured far wall and a nearer box in front of it, seen from two viewpoints.
test::TrueScene scene(std::size_t width, std::size_t height) {
    test::TrueScene s{width, height, 0.4, {}};
    const auto everywhere = [](double, double) { return true; };
    const double w = static_cast<double>(width);
    const double h = static_cast<double>(height);
    s.planes.push_back({0.1, 0.0, everywhere, test::noise_texture({120, 120, 110}, 3.0, 70, 21)});
    s.planes.push_back({0.9, 0.0, test::box(0.47 * w, 0.72 * w, 0.3 * h, 0.75 * h),
                        test::noise_texture({90, 80, 180}, 2.5, 60, 22)});
    return s;
}

class ViewsPairStepTest : public ::testing::Test {
  protected:
    void SetUp() override {
        test::ensure_qt_app();
        window = std::make_unique<WorkshopWindow>(dialogs, data.path() / "Trelmo_workshop.txt");
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        for (std::size_t i = 0; i < window->pages().size(); ++i) {
            if (window->pages()[i]->state_name() == "views") {
                const QRect r = window->step_list()->visualItemRect(
                    window->step_list()->item(static_cast<int>(i)));
                QTest::mouseClick(window->step_list()->viewport(), Qt::LeftButton, {}, r.center());
            }
        }
        page = static_cast<ViewsPage*>(window->current_page());
        ASSERT_EQ(page->state_name(), "views");
        click_indicator(page->pair_source_button());
        ASSERT_TRUE(page->pair_source_button()->isChecked());
    }
    void TearDown() override {
        page->stop_work();
        window.reset();
    }

    void write_pair(std::size_t width, std::size_t height) {
        const test::TrueScene s = scene(width, height);
        write_image(left, s.view(kBaseline / 2), WriteOptions{});
        write_image(right, s.view(-kBaseline / 2), WriteOptions{});
    }
    // The two pictures chosen through the step's file dialogs.
    void choose_pair(const std::string& l, const std::string& r) {
        dialogs.open(l);
        click(page->left_button());
        dialogs.open(r);
        click(page->right_button());
        ASSERT_TRUE(dialogs.script_done());
    }
    bool wait_picture() {
        return QTest::qWaitFor([this] { return page->pair_picture_shown(); }, kWorkTimeoutMs);
    }
    bool wait_idle() {
        return QTest::qWaitFor([this] { return !page->busy(); }, kWorkTimeoutMs);
    }
    // trelmo-views run on `sources` (--pair L R, or --mpo F) with `options` into `outdir`.
    static void run_cli(const std::string& options, const std::string& sources,
                        const std::string& outdir) {
        const std::string cmd = test::shell_quoted(TRELMO_VIEWS_EXE) + " --quiet " + options + " " +
                                sources + " " + test::shell_quoted(outdir) + " > /dev/null 2>&1";
        ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    }
    std::string pair_operands() const {
        return "--pair " + test::shell_quoted(left) + " " + test::shell_quoted(right);
    }
    static void expect_same_folders(const fs::path& a, const fs::path& b) {
        const std::vector<std::string> names = test::names_in(a);
        ASSERT_EQ(names, test::names_in(b));
        for (const std::string& name : names) {
            EXPECT_EQ(test::read_file((a / name).string()), test::read_file((b / name).string()))
                << name;
        }
    }
    QString said() const { return page->messages()->lines().join("\n"); }

    test::TempDir data;
    test::TempDir dir;
    std::string left = dir.file("left.png");
    std::string right = dir.file("right.png");
    test::ScriptedDialogs dialogs;
    std::unique_ptr<WorkshopWindow> window;
    ViewsPage* page = nullptr;
};

TEST_F(ViewsPairStepTest, ThePairsViewsAndDepthMapAreTrelmoViewsOwnAndTheMapIsShown) {
    write_pair(320, 200);
    choose_pair(left, right);
    ASSERT_TRUE(wait_picture());
    type_into(page->views_edit(), "4");
    type_into(page->output_edit(), dir.file("views"));
    dialogs.save(dir.file("depth.png"));
    click(page->depth_out_button());
    EXPECT_EQ(page->depth_out_edit()->text().toStdString(), dir.file("depth.png"));
    click(page->write_button());
    ASSERT_TRUE(wait_idle());
    EXPECT_EQ(test::names_in(dir.path() / "views"),
              (std::vector<std::string>{"1.png", "2.png", "3.png", "4.png", "LR.txt"}))
        << said().toStdString();
    // The aligner's report and the search's reach are said at the step, then the run's lines.
    EXPECT_NE(said().indexOf("frame 2 (right.png): vertical offset"), -1) << said().toStdString();
    EXPECT_NE(said().indexOf("The disparity search reaches"), -1) << said().toStdString();
    EXPECT_NE(said().indexOf("4 views in "), -1) << said().toStdString();
    EXPECT_TRUE(page->messages()->lines().back().startsWith("depth map ")) << said().toStdString();

    run_cli("--views 4 --between --write-depth " + test::shell_quoted(dir.file("cli-depth.png")),
            pair_operands(), dir.file("cli"));
    expect_same_folders(dir.path() / "views", dir.path() / "cli");
    EXPECT_EQ(test::read_file(dir.file("depth.png")), test::read_file(dir.file("cli-depth.png")));

    // The map shown beside the picture is the one written.
    const Image map = read_image(dir.file("cli-depth.png")).image;
    const QImage& shown = page->wobble_view()->view();
    ASSERT_EQ(shown.format(), QImage::Format_Grayscale16);
    ASSERT_EQ(static_cast<std::size_t>(shown.width()), map.width());
    ASSERT_EQ(static_cast<std::size_t>(shown.height()), map.height());
    for (std::size_t y = 0; y < map.height(); ++y) {
        ASSERT_EQ(
            std::memcmp(shown.constScanLine(static_cast<int>(y)), map.row(y), map.row_bytes()), 0)
            << "row " << y;
    }
}

TEST_F(ViewsPairStepTest, AnMpoChosenGivesTrelmoViewsMpoViews) {
    write_pair(320, 200);
    std::vector<test::MpoImage> images;
    for (const std::string& f : {left, right}) {
        const std::string jpg = f + ".jpg";
        write_image(jpg, read_image(f).image, WriteOptions{});
        images.push_back(test::MpoImage{test::read_file(jpg), 0x020002,
                                        static_cast<std::uint32_t>(images.size() + 1)});
    }
    test::write_file(dir.file("pair.mpo"), test::mpo_file(images));
    dialogs.open(dir.file("pair.mpo"));
    click(page->mpo_button());
    ASSERT_TRUE(wait_picture());
    type_into(page->views_edit(), "3");
    type_into(page->output_edit(), dir.file("views"));
    click(page->write_button());
    ASSERT_TRUE(wait_idle());
    run_cli("--views 3", "--mpo " + test::shell_quoted(dir.file("pair.mpo")), dir.file("cli"));
    expect_same_folders(dir.path() / "views", dir.path() / "cli");
}

TEST_F(ViewsPairStepTest, AClickOnTheLeftPictureIsTheRunsKeySubject) {
    write_pair(320, 200);
    choose_pair(left, right);
    ASSERT_TRUE(wait_picture());
    type_into(page->views_edit(), "3");
    type_into(page->output_edit(), dir.file("views"));
    // A click on the near box's middle (x 150 to 230, y 60 to 150 of the left picture).
    ViewWidget* v = page->picture_view();
    const QRect r = v->view_rect();
    const QPoint at(r.left() + static_cast<int>(r.width() * 190.0 / 320.0),
                    r.top() + static_cast<int>(r.height() * 105.0 / 200.0));
    QTest::mouseClick(v, Qt::LeftButton, {}, at);
    ASSERT_TRUE(page->pair_key().has_value());
    const auto [kx, ky] = *page->pair_key();
    EXPECT_NEAR(static_cast<double>(kx), 190.0, 2.0);
    EXPECT_NEAR(static_cast<double>(ky), 105.0, 2.0);
    click(page->write_button());
    ASSERT_TRUE(wait_idle());
    EXPECT_NE(said().indexOf(QStringLiteral("key subject at %1,%2").arg(kx).arg(ky)), -1)
        << said().toStdString();

    const std::string key = std::to_string(kx) + "," + std::to_string(ky);
    run_cli("--views 3 --key " + key, pair_operands(), dir.file("keyed"));
    expect_same_folders(dir.path() / "views", dir.path() / "keyed");
    run_cli("--views 3", pair_operands(), dir.file("default"));
    EXPECT_NE(test::read_file(dir.file("views/1.png")), test::read_file(dir.file("default/1.png")));

    // A key subject was a point of the picture it was clicked on: another left picture drops it.
    fs::copy_file(left, dir.file("other.png"));
    dialogs.open(dir.file("other.png"));
    click(page->left_button());
    ASSERT_TRUE(wait_picture());
    EXPECT_FALSE(page->pair_key().has_value());
}

TEST_F(ViewsPairStepTest, OnePictureTwiceIsRefusedWithTheRunsLineAndNothingWritten) {
    write_pair(320, 200);
    // Typed, the left picture is shown once the typing pauses.
    type_into(page->left_edit(), left);
    type_into(page->right_edit(), left);
    ASSERT_TRUE(wait_picture());
    type_into(page->output_edit(), dir.file("views"));
    click(page->write_button());
    ASSERT_TRUE(wait_idle());
    const QStringList& lines = page->messages()->lines();
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_TRUE(lines.back().startsWith("error: \"left.png\" and \"left.png\""))
        << lines.back().toStdString();
    EXPECT_TRUE(lines.back().endsWith("are the same picture; a pair needs two viewpoints."))
        << lines.back().toStdString();
    EXPECT_EQ(test::names_in(dir.path()), (std::vector<std::string>{"left.png", "right.png"}));
}

TEST_F(ViewsPairStepTest, ACloseWhileTheViewsAreWrittenLeavesNoFolder) {
    write_pair(1600, 1000);
    choose_pair(left, right);
    type_into(page->views_edit(), "12");
    type_into(page->output_edit(), dir.file("views"));
    dialogs.save(dir.file("depth.png"));
    click(page->depth_out_button());
    click(page->write_button());
    ASSERT_TRUE(page->busy());
    QCoreApplication::postEvent(window.get(), new QCloseEvent());
    QTest::qWait(0);
    QApplication::processEvents();
    EXPECT_FALSE(page->busy());
    EXPECT_EQ(test::names_in(dir.path()), (std::vector<std::string>{"left.png", "right.png"}));
}

// The largest difference of two 8-bit images' samples over the share `keep` of them (a few
// samples at the box's edges may differ by the filter's ringing).
int sample_difference(const Image& a, const Image& b, double keep) {
    std::vector<int> d;
    for (std::size_t y = 0; y < a.height(); ++y) {
        for (std::size_t x = 0; x < a.row_bytes(); ++x) {
            d.push_back(std::abs(int{a.row(y)[x]} - int{b.row(y)[x]}));
        }
    }
    std::sort(d.begin(), d.end());
    return d.empty() ? 0 : d[static_cast<std::size_t>(keep * static_cast<double>(d.size() - 1))];
}

class ViewsPairWobbleTest : public ViewsPairStepTest {
  protected:
    bool wait_frames(std::size_t count) {
        return QTest::qWaitFor(
            [this, count] {
                return !page->preview_busy() && page->pair_wobble_shown() != nullptr &&
                       page->wobble_frames().size() == count;
            },
            kWorkTimeoutMs);
    }
};

TEST_F(ViewsPairWobbleTest, ThePairsWobbleIsOfReducedCopiesAndEndsOnTheCameras) {
    write_pair(1400, 700);
    type_into(page->views_edit(), "5");
    choose_pair(left, right);
    ASSERT_TRUE(wait_frames(5));
    const PairWobble& w = *page->pair_wobble_shown();
    EXPECT_EQ(w.full_width, 1400U);
    // Reduced to the wobble's width, then cropped to what both aligned pictures show.
    ASSERT_LE(w.left.width(), kWobbleWidth);
    ASSERT_GE(w.left.width(), kWobbleWidth * 97 / 100);
    ASSERT_LE(w.left.height(), 500U);
    ASSERT_GE(w.left.height(), 480U);
    for (const Image& f : page->wobble_frames()) {
        EXPECT_EQ(f.width(), w.left.width());
        EXPECT_EQ(f.height(), w.left.height());
    }
    // The ends of a pair's views are its cameras: the reduced, aligned left and right pictures.
    EXPECT_LE(sample_difference(page->wobble_frames().front(), w.left, 0.99), 2);
    EXPECT_LE(sample_difference(page->wobble_frames().back(), w.right, 0.99), 2);
    // The middle view is neither.
    EXPECT_GT(sample_difference(page->wobble_frames()[2], w.left, 0.99), 10);
    EXPECT_FALSE(page->wobble_view()->view_rect().isEmpty());
}

TEST_F(ViewsPairWobbleTest, AClickOnTheLeftPictureMakesTheWobbleAgainAboutTheNewKey) {
    write_pair(320, 200);
    type_into(page->views_edit(), "3");
    choose_pair(left, right);
    ASSERT_TRUE(wait_frames(3));
    const Image before = page->wobble_frames()[1];
    const PairWobble* first = page->pair_wobble_shown();
    // The near box's middle (x 150 to 230, y 60 to 150 of the left picture) as the key.
    ViewWidget* v = page->picture_view();
    const QRect r = v->view_rect();
    QTest::mouseClick(v, Qt::LeftButton, {},
                      QPoint(r.left() + static_cast<int>(r.width() * 190.0 / 320.0),
                             r.top() + static_cast<int>(r.height() * 105.0 / 200.0)));
    ASSERT_TRUE(page->pair_key().has_value());
    ASSERT_TRUE(QTest::qWaitFor(
        [this, first] {
            return !page->preview_busy() && page->pair_wobble_shown() != first &&
                   page->wobble_frames().size() == 3;
        },
        kWorkTimeoutMs));
    EXPECT_GT(sample_difference(page->wobble_frames()[1], before, 0.9), 10);
}

TEST_F(ViewsPairWobbleTest, AViewCountTypedWhileTheWobbleIsMadeGivesThatCount) {
    write_pair(1400, 700);
    type_into(page->views_edit(), "6");
    choose_pair(left, right);
    ASSERT_TRUE(wait_picture());
    ASSERT_TRUE(page->preview_busy());
    type_into(page->views_edit(), "3");
    ASSERT_TRUE(wait_frames(3));
    EXPECT_LE(page->wobble_frames().front().width(), kWobbleWidth);
    EXPECT_GE(page->wobble_frames().front().width(), kWobbleWidth * 97 / 100);
}

}  // namespace
}  // namespace trelmo
