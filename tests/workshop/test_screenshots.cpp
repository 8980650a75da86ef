// Each step of the workshop window after a user's work on the project's own samples, grabbed
// as a picture: the pitch-test chart made for the sample job, the views step with its live
// preview of the drawn depth sample and the focus picked on the ball, the preview of the
// sample job's print. The work is done in a folder of its own with copies of the samples, and
// every path is typed relative to it, so that the pictures show no machine's folders. With
// TRELMO_SCREENSHOTS=FOLDER the pictures are kept there (the
// README's screenshots come from scripts/workshop_screenshots.sh, which sets it).
#include <gtest/gtest.h>

#include <QApplication>
#include <QDoubleSpinBox>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <cstdlib>
#include <filesystem>
#include <set>

#include "app/qt_test_app.h"
#include "app/scripted_dialogs.h"
#include "imaging/codecs/codec.h"
#include "job/engine_job.h"
#include "preview/preview_panel.h"
#include "preview/view_widget.h"
#include "seq2print/run/job_run.h"
#include "support/batch_process.h"
#include "support/test_support.h"
#include "workshop/pitch_test_page.h"
#include "workshop/preview_page.h"
#include "workshop/print_page.h"
#include "workshop/views_page.h"
#include "workshop/workshop_window.h"

namespace trelmo {
namespace {

namespace fs = std::filesystem;

const std::string kSource = TRELMO_SOURCE_DIR;
constexpr int kWorkTimeoutMs = 120000;

void type_into(QLineEdit* edit, const std::string& text) {
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(edit, QString::fromStdString(text));
    QTest::keyClick(edit, Qt::Key_Tab);
}

void click(QWidget* w) {
    QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
}

template <typename Page>
Page* open_step(WorkshopWindow& w, const QString& name) {
    for (std::size_t i = 0; i < w.pages().size(); ++i) {
        if (w.pages()[i]->state_name() == name) {
            const QRect r = w.step_list()->visualItemRect(w.step_list()->item(static_cast<int>(i)));
            QTest::mouseClick(w.step_list()->viewport(), Qt::LeftButton, {}, r.center());
        }
    }
    return static_cast<Page*>(w.current_page());
}

// The process works in `folder` while it lives (the entries then show short, neutral paths).
class WorkingFolder {
  public:
    explicit WorkingFolder(const fs::path& folder) : before_(fs::current_path()) {
        fs::current_path(folder);
    }
    ~WorkingFolder() {
        std::error_code ec;
        fs::current_path(before_, ec);
    }
    WorkingFolder(const WorkingFolder&) = delete;
    WorkingFolder& operator=(const WorkingFolder&) = delete;

  private:
    fs::path before_;
};

// Grabs the window; the picture must be the window's size and show more than a few colours.
void grab(WorkshopWindow& w, const fs::path& folder, const std::string& name) {
    QApplication::processEvents();
    const QImage shot = w.grab().toImage();
    EXPECT_EQ(shot.size(), w.size() * w.devicePixelRatio()) << name;
    std::set<QRgb> colours;
    for (int y = 0; y < shot.height(); y += 7) {
        for (int x = 0; x < shot.width(); x += 7) {
            colours.insert(shot.pixel(x, y));
        }
    }
    EXPECT_GT(colours.size(), 20u) << name;
    EXPECT_TRUE(shot.save(QString::fromStdString((folder / name).string()))) << name;
}

TEST(Screenshots, EveryStepAfterAUsersWork) {
    test::ensure_qt_app();
    test::TempDir work;
    const char* kept = std::getenv("TRELMO_SCREENSHOTS");
    const fs::path folder = fs::absolute(kept != nullptr ? fs::path(kept) : work.path() / "shots");
    fs::create_directories(folder);
    // A neutral folder: the samples copied in, every path typed relative to it.
    const fs::path lenticular = work.path() / "Lenticular";
    fs::create_directories(lenticular);
    fs::copy(kSource + "/examples", lenticular / "examples", fs::copy_options::recursive);
    const WorkingFolder here(lenticular);
    const std::string sample = "depth-sample";
    if (std::system(("python3 examples/make_depth_sample.py " + sample + " > /dev/null").c_str()) !=
        0) {
        GTEST_SKIP() << "python3 cannot draw the depth sample";
    }

    test::ScriptedDialogs dialogs;
    WorkshopWindow w(dialogs, work.path() / "Trelmo_workshop.txt");
    w.resize(1100, 860);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));

    // The pitch test: a chart around the sample job's pitch, the band 40.20 chosen and copied.
    auto* pitch = open_step<PitchTestPage>(w, "pitch-test");
    type_into(pitch->job_file_edit(), "examples/job.txt");
    type_into(pitch->from_edit(), "39.8");
    type_into(pitch->to_edit(), "40.6");
    type_into(pitch->step_edit(), "0.1");
    type_into(pitch->output_edit(), "chart.tif");
    click(pitch->make_button());
    ASSERT_TRUE(QTest::qWaitFor([pitch] { return !pitch->busy(); }, kWorkTimeoutMs));
    ASSERT_EQ(pitch->bands_table()->rowCount(), 9);
    const QRect band = pitch->bands_table()->visualItemRect(pitch->bands_table()->item(4, 0));
    QTest::mouseClick(pitch->bands_table()->viewport(), Qt::LeftButton, {}, band.center());
    click(pitch->copy_button());
    grab(w, folder, "workshop-pitch-test.png");

    // Views from the drawn photo and its depth map, the focus picked on the ball.
    auto* views = open_step<ViewsPage>(w, "views");
    type_into(views->picture_edit(), sample + "/picture.png");
    type_into(views->depth_edit(), sample + "/depth.png");
    ASSERT_TRUE(QTest::qWaitFor(
        [views] { return !views->preview_busy() && !views->wobble_frames().empty(); },
        kWorkTimeoutMs));
    const QRect shown = views->picture_view()->view_rect();
    QTest::mouseClick(
        views->picture_view(), Qt::LeftButton, {},
        QPoint(shown.left() + shown.width() * 250 / 600, shown.top() + shown.height() * 210 / 400));
    ASSERT_TRUE(QTest::qWaitFor(
        [views] {
            return !views->preview_busy() &&
                   views->wobble_shift().focus == views->focus_box()->value();
        },
        kWorkTimeoutMs));
    type_into(views->output_edit(), "views");
    click(views->write_button());
    ASSERT_TRUE(QTest::qWaitFor([views] { return !views->busy(); }, kWorkTimeoutMs));
    grab(w, folder, "workshop-views.png");

    // The print of the sample job, made at the print step: the job's values with the pitch
    // chosen at the pitch test, the sample's own views.
    auto* print = open_step<PrintPage>(w, "print");
    type_into(print->sequence_edit(), "examples");
    type_into(print->output_edit(), "print.tif");
    click(print->make_button());
    ASSERT_TRUE(QTest::qWaitFor([print] { return !print->busy(); }, kWorkTimeoutMs));
    ASSERT_TRUE(fs::is_regular_file("print.tif"));
    grab(w, folder, "workshop-print.png");

    // Its preview, handed on from the print step.
    click(print->preview_button());
    auto* preview = static_cast<PreviewPage*>(w.current_page());
    ASSERT_EQ(preview->state_name(), "preview");
    ASSERT_TRUE(QTest::qWaitFor([preview] { return !preview->busy(); }, kWorkTimeoutMs));
    ASSERT_NE(preview->panel(), nullptr);
    for (int k = 0; k < 4; ++k) {
        QTest::keyClick(preview->panel()->view_widget(), Qt::Key_Right);
    }
    grab(w, folder, "workshop-preview.png");
}

}  // namespace
}  // namespace trelmo
