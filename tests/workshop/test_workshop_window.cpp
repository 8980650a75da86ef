// The workshop window offscreen, driven as a user drives it: text typed into the entries,
// real mouse clicks on the buttons, the list and the table, and the close posted through the
// event queue. The pitch-test step makes a chart and copies a band's used lpic, shows each
// refusal beside its entry and stops on Cancel or a close leaving no file; the preview step
// opens a print with the job offered beside it and previews a folder in memory, with the
// engine's questions and messages at the step; the window opens on the step last used.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTest>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/qt_test_app.h"
#include "app/scripted_dialogs.h"
#include "base/number_text.h"
#include "imaging/codecs/codec.h"
#include "job/job_validation.h"
#include "preview/preview_panel.h"
#include "preview/view_widget.h"
#include "seq2print/run/job_run.h"
#include "seq2print/sequence/chkdir.h"
#include "support/test_support.h"
#include "workshop/pitch_test_page.h"
#include "workshop/pitch_test_work.h"
#include "workshop/preview_page.h"
#include "workshop/print_page.h"
#include "workshop/step_messages.h"
#include "workshop/views_page.h"
#include "workshop/workshop_input.h"
#include "workshop/workshop_window.h"

namespace trelmo {
namespace {

namespace fs = std::filesystem;
using test::click;
using test::refusal_text;
using test::type_into;

// The tests read this file's values through the window, for instance hppi as "600.0", so a change
// to the example job can break them.
const std::string kExampleJob = std::string(TRELMO_SOURCE_DIR) + "/examples/job.txt";
// Limit for one wait on a step's work or question; a wait ends as soon as its condition holds.
constexpr int kWorkTimeoutMs = 60000;

// visualItemRect gives viewport coordinates, so the click goes to the viewport and not to the list
// itself. The row must exist, since its item is used unchecked.
void click_list_row(QListWidget* list, int row) {
    const QRect r = list->visualItemRect(list->item(row));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, r.center());
}

// The cell in column 0 stands for the whole row, so that cell must hold an item.
void click_table_row(QTableWidget* table, int row) {
    const QRect r = table->visualItemRect(table->item(row, 0));
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, r.center());
}

// Waits until the step's work is over (its end told on the window's thread).
bool wait_idle(StepPage* page) {
    // qWaitFor runs the event loop, which the end of the work needs in order to be told. A page
    // that never started is idle at once, so a test that depends on the start checks busy() first.
    return QTest::qWaitFor([page] { return !page->busy(); }, kWorkTimeoutMs);
}

// A close as a window manager's close message arrives: an event through the queue.
void post_close(QWidget* w) {
    // The event queue takes ownership of the event and deletes it, so it must come from new.
    // Nothing happens until events run; callers follow with qWait(0) or processEvents.
    QCoreApplication::postEvent(w, new QCloseEvent());
}

// The tests open a window with open_window(), pick a page with step() and act on its widgets. The
// window is a local of the test while the folders and dialogs belong to the fixture, so a test can
// close one window and open a second that finds the state the first one left.
class WorkshopWindowTest : public ::testing::Test {
  protected:
    void SetUp() override { test::ensure_qt_app(); }

    std::unique_ptr<WorkshopWindow> open_window() {
        // The state file's path is the same for each window of a test, which lets a later window
        // read what an earlier one saved.
        auto w = std::make_unique<WorkshopWindow>(dialogs, state_file());
        w->show();
        // EXPECT and not ASSERT, because ASSERT cannot be used in a function that returns a value.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(w.get()));
        return w;
    }
    fs::path state_file() const { return data.path() / "Trelmo_workshop.txt"; }

    // Clicks the step in the window's list and gives its page.
    template <typename Page>
    Page* step(WorkshopWindow& w, const QString& name) {
        // The position in pages() serves as the row in the step list, so the two orders must
        // agree.
        for (std::size_t i = 0; i < w.pages().size(); ++i) {
            if (w.pages()[i]->state_name() == name) {
                click_list_row(w.step_list(), static_cast<int>(i));
            }
        }
        EXPECT_EQ(w.current_page(), w.page(name));
        // Unchecked cast: `Page` has to match the page that `name` stands for.
        return static_cast<Page*>(w.page(name));
    }
    PitchTestPage* pitch(WorkshopWindow& w) { return step<PitchTestPage>(w, "pitch-test"); }
    PreviewPage* preview(WorkshopWindow& w) { return step<PreviewPage>(w, "preview"); }

    test::TempDir data;  // the data folder
    test::TempDir dir;   // the user's files
    // An answer must be queued with open() before the click that raises the dialog. The record of
    // dialogs shown lasts for the whole test, across windows.
    test::ScriptedDialogs dialogs;
};

TEST_F(WorkshopWindowTest, PitchTestMakesTheChartAndCopiesTheChosenBandsUsedLpic) {
    auto w = open_window();
    PitchTestPage* p = pitch(*w);
    ASSERT_TRUE(p->isVisible());

    // The job file through its dialog, the range typed: the count follows the typing.
    dialogs.open(kExampleJob);
    // Relies on this button being the first QPushButton found among the page's children; one
    // placed before it would be clicked instead.
    click(p->findChildren<QPushButton*>().front());  // "Choose..." of the job file
    EXPECT_EQ(p->job_file_edit()->text().toStdString(), kExampleJob);
    EXPECT_EQ(p->value_edit("hppi")->text(), "600.0");  // the file's values shown
    type_into(p->from_edit(), "59.8");
    type_into(p->to_edit(), "60.4");
    type_into(p->step_edit(), "0.5");
    // With a step of 0.5 the bands are 59.8 and 60.3; the next, 60.8, lies beyond 60.4.
    EXPECT_EQ(p->band_count_label()->text(), "2 bands");
    p->step_edit()->setFocus();
    QTest::keyClick(p->step_edit(), Qt::Key_Backspace);  // "0." is no step yet
    EXPECT_NE(p->band_count_label()->text().indexOf("STEP must be greater than 0"), -1)
        << p->band_count_label()->text().toStdString();
    // Continues the "0." left by the backspace to "0.05". The range of 0.6 then holds 12 steps,
    // which makes 13 bands.
    QTest::keyClicks(p->step_edit(), "05");
    EXPECT_EQ(p->band_count_label()->text(), "13 bands");
    type_into(p->output_edit(), dir.file("chart.tif"));

    click(p->make_button());
    // Checked before any further events run, so the end of the work cannot have been told yet and
    // the buttons must show the running state.
    EXPECT_TRUE(p->cancel_button()->isEnabled());
    EXPECT_FALSE(p->make_button()->isEnabled());
    ASSERT_TRUE(wait_idle(p));
    EXPECT_EQ(p->progress_bar()->value(), p->progress_bar()->maximum());
    EXPECT_TRUE(fs::is_regular_file(dir.file("chart.tif")));
    ASSERT_EQ(p->bands_table()->rowCount(), 13);
    // Rows count from 0, so row 5 is 59.8 + 5 x 0.05 = 60.05.
    EXPECT_EQ(p->bands_table()->item(5, 0)->text(), "60.05");

    // The band chosen with the mouse; its used lpic goes to the clipboard as the job form
    // takes it.
    EXPECT_FALSE(p->copy_button()->isEnabled());
    click_table_row(p->bands_table(), 5);
    click(p->copy_button());
    const QString used = p->bands_table()->item(5, 1)->text();
    EXPECT_EQ(QApplication::clipboard()->text(), used);
    // The copied text must parse, lie near the band's 60.05, and come out of format_number
    // unchanged; the last check shows that it is already written the way the program writes
    // numbers.
    const std::optional<double> v = parse_number(used.toStdString());
    ASSERT_TRUE(v);
    EXPECT_NEAR(*v, 60.05, 0.1);
    EXPECT_EQ(format_number(*v), used.toStdString());
}

TEST_F(WorkshopWindowTest, AJobFileTypedShowsItsValuesOnceTheTypingPauses) {
    auto w = open_window();
    PitchTestPage* p = pitch(*w);
    p->job_file_edit()->setFocus();
    QTest::keyClicks(p->job_file_edit(), QString::fromStdString(kExampleJob));
    EXPECT_TRUE(p->job_file_edit()->hasFocus());  // still typing: no Tab, no Enter
    // The entry keeps the focus and gets no Return, so only the pause in the typing can bring the
    // values in. The macro polls for up to five seconds.
    QTRY_COMPARE_WITH_TIMEOUT(p->value_edit("hppi")->text(), QString("600.0"), 5000);
    EXPECT_EQ(p->value_edit("fw")->text().isEmpty(), false);
}

TEST_F(WorkshopWindowTest, PitchTestRefusalsStandBesideTheirEntriesAndNothingIsWritten) {
    auto w = open_window();
    PitchTestPage* p = pitch(*w);
    click(p->typed_button());
    // With typed values chosen, the job file no longer counts and its entry is switched off.
    EXPECT_FALSE(p->job_file_edit()->isEnabled());
    type_into(p->value_edit("hppi"), "abc");
    type_into(p->value_edit("vppi"), "300");
    // A width of 5 is out of range while the 40 entered later is accepted. The vppi of 300 is good
    // from the start and must stay without a refusal among the bad entries.
    type_into(p->value_edit("fw"), "5");
    type_into(p->value_edit("marginh"), "2");
    type_into(p->from_edit(), "60");
    type_into(p->to_edit(), "59");
    type_into(p->step_edit(), "0.1");
    type_into(p->output_edit(), dir.file("chart.bmp"));
    click(p->make_button());
    // The refusals are settled within the click, before any work starts, so there is nothing to
    // wait for.
    EXPECT_FALSE(p->busy());
    EXPECT_EQ(refusal_text(p->refusal("hppi")), kNumericMessage);
    EXPECT_EQ(refusal_text(p->refusal("vppi")), "");
    EXPECT_EQ(refusal_text(p->refusal("fw")), "Value of Picture width (mm) is out of range");
    EXPECT_NE(refusal_text(p->refusal(kRangeEntry)).indexOf("FROM must be less than TO"), -1);
    EXPECT_NE(refusal_text(p->refusal(kOutputEntry)).indexOf("unsupported output format"), -1);
    // A refused chart must not leave even an empty file behind.
    EXPECT_TRUE(test::names_in(dir.path()).empty());

    // Mended entries take the refusals away.
    type_into(p->value_edit("hppi"), "600");
    type_into(p->value_edit("fw"), "40");
    type_into(p->to_edit(), "60.2");
    type_into(p->output_edit(), dir.file("chart.png"));
    click(p->make_button());
    ASSERT_TRUE(wait_idle(p));
    for (const std::string entry : {"hppi", "fw", kRangeEntry, kOutputEntry}) {
        EXPECT_EQ(refusal_text(p->refusal(entry)), "") << entry;
    }
    // The step of 0.1 stands from before, so 60 to 60.2 gives the bands 60, 60.1 and 60.2.
    EXPECT_EQ(p->bands_table()->rowCount(), 3);
    EXPECT_EQ(test::names_in(dir.path()), std::vector<std::string>{"chart.png"});
}

// A chart that takes a while: wide bands at a high density, many of them.
void enter_long_chart(PitchTestPage* p, const std::string& output) {
    click(p->typed_button());
    type_into(p->value_edit("hppi"), "2400");
    type_into(p->value_edit("vppi"), "1200");
    type_into(p->value_edit("fw"), "600");
    type_into(p->value_edit("marginh"), "5");
    type_into(p->from_edit(), "40");
    type_into(p->to_edit(), "60");
    // From 40 to 60 in steps of 0.5 is 20 / 0.5 + 1 = 41 bands.
    type_into(p->step_edit(), "0.5");
    type_into(p->output_edit(), output);
}

TEST_F(WorkshopWindowTest, CancelStopsTheChartAndKeepsTheEarlierFile) {
    auto w = open_window();
    PitchTestPage* p = pitch(*w);
    // Plain text instead of a picture, so that any write to the file, even of a complete chart,
    // shows in the comparison below.
    test::write_file(dir.file("chart.tif"), "the earlier chart");
    enter_long_chart(p, dir.file("chart.tif"));
    click(p->make_button());
    // Without running work the click on Cancel would prove nothing.
    ASSERT_TRUE(p->busy());
    click(p->cancel_button());
    ASSERT_TRUE(wait_idle(p));
    EXPECT_EQ(p->messages()->lines().back(), "Cancelled; no chart was written.");
    EXPECT_EQ(test::read_file(dir.file("chart.tif")), "the earlier chart");
    // Lists the folder as well as reading the file, so a partial chart left beside the earlier one
    // is noticed.
    EXPECT_EQ(test::names_in(dir.path()), std::vector<std::string>{"chart.tif"});
    EXPECT_TRUE(p->make_button()->isEnabled());
    // The table lists the bands of a finished chart; a cancelled one must not offer an lpic to
    // copy.
    EXPECT_EQ(p->bands_table()->rowCount(), 0);
}

TEST_F(WorkshopWindowTest, ACloseDuringTheChartCancelsItAndLeavesNoFile) {
    auto w = open_window();
    PitchTestPage* p = pitch(*w);
    enter_long_chart(p, dir.file("chart.tif"));
    click(p->make_button());
    ASSERT_TRUE(p->busy());
    post_close(w.get());
    QTest::qWait(0);  // the close is delivered at the next event run
    QApplication::processEvents();
    EXPECT_FALSE(p->busy());  // the close waited for the work to stop
    EXPECT_TRUE(test::names_in(dir.path()).empty());
    // The state is saved on this way out too, although the close had to stop a chart first.
    EXPECT_TRUE(fs::is_regular_file(state_file()));
}

// Three solid views of a job whose calibration ratio is exactly 1, and the print of them.
class PreviewStepTest : public WorkshopWindowTest {
  protected:
    static QColor colour_of_file(int i) {
        // Gives (30, 200, 90), (90, 150, 90) and (150, 100, 90) for files 1 to 3. Each colour
        // differs from the others, so one pixel of a view tells which file it came from.
        return QColor(30 + 60 * (i - 1), 200 - 50 * (i - 1), 90);
    }

    // Writes 1.png to 3.png, each filled with its colour from colour_of_file(). Calling it for a
    // folder that has them writes them again.
    void make_sequence(const fs::path& folder) {
        fs::create_directories(folder);
        for (int i = 1; i <= 3; ++i) {
            const QColor c = colour_of_file(i);
            write_image((folder / (std::to_string(i) + ".png")).string(),
                        Image(40, 30, PixelFormat{ColorType::RGB, 8},
                              Color{static_cast<std::uint16_t>(c.red()),
                                    static_cast<std::uint16_t>(c.green()),
                                    static_cast<std::uint16_t>(c.blue()), 0}),
                        WriteOptions{});
        }
    }
    // Must state the same values as the EngineJob in make_print(), or the print will not fit the
    // job file beside it. Here 300 / 50 = 6, which the three views divide evenly.
    static std::string job_text() {
        return "hppi:300.0\nvppi:100.0\nlpic:50.0\nfw:20.0\nfh:10.0\nmarginh:2.0\n"
               "Sequence direction:LR\nImages format:png\nAlignment pattern position:ext\n";
    }
    // The print of the sequence in `seq` and its job as "print.txt" beside it in `prints`.
    void make_print(const fs::path& seq, const fs::path& prints) {
        // Runs the engine directly, without the window, so that the preview tests start from a
        // true print. The job file is written from job_text() and the image from the EngineJob
        // below.
        make_sequence(seq);
        fs::create_directories(prints);
        test::write_file((prints / "print.txt").string(), job_text());
        EngineJob job;
        job.hppi = 300;
        job.vppi = 100;
        job.lpic = 50;
        job.fw = 20;
        job.fh = 10;
        job.marginh = 2;
        job.imformat = "png";
        // No answers are scripted: the folder made here has no RL.txt to contradict the job's
        // direction.
        test::ScriptedPrompt prompt;
        const JobResult r = run_job(job, seq.string(), prompt, JobRunHooks{});
        // The file is saved with the job's hppi and vppi, 300 and 100.
        write_image((prints / "print.tif").string(), r.image, WriteOptions{300, 100, {}});
    }

    // Takes the colour at the centre of the view as it is painted, not from the model. Since each
    // view is one solid colour, a single pixel away from the edges is enough. Pending events run
    // first so that a key press or a new panel has taken effect.
    static QColor shown(PreviewPanel* panel) {
        QApplication::processEvents();
        const QImage shot = panel->view_widget()->grab().toImage();
        return shot.pixelColor(panel->view_widget()->view_rect().center());
    }
};

TEST_F(PreviewStepTest, APrintOpensWithTheJobOfferedBesideIt) {
    make_print(dir.path() / "seq", dir.path() / "prints");
    // A sequence beside the job file tells the view count.
    make_sequence(dir.path() / "prints");
    auto w = open_window();
    PreviewPage* p = preview(*w);
    type_into(p->print_edit(), dir.file("prints/print.tif"));
    // Entering the print's path is enough to offer the .txt file of the same name beside it.
    EXPECT_EQ(p->job_edit()->text().toStdString(), dir.file("prints/print.txt"));
    click(p->open_button());
    ASSERT_TRUE(wait_idle(p));
    ASSERT_NE(p->panel(), nullptr) << p->messages()->lines().join("\n").toStdString();
    // The count comes from the three images that make_sequence() put in the job file's folder;
    // none was typed.
    EXPECT_EQ(p->panel()->model().views, 3);
    EXPECT_EQ(shown(p->panel()), colour_of_file(1));
    QTest::keyClick(p->panel()->view_widget(), Qt::Key_Right);
    EXPECT_EQ(shown(p->panel()), colour_of_file(2));
    QTest::keyClick(p->panel()->view_widget(), Qt::Key_End);
    EXPECT_EQ(shown(p->panel()), colour_of_file(3));
}

TEST_F(PreviewStepTest, AViewCountNobodyGaveIsStatedAsAGuessAndAskedFor) {
    make_print(dir.path() / "seq", dir.path() / "prints");
    // Another sequence lies beside the job file: four images, where the print has three.
    make_sequence(dir.path() / "prints");
    write_image(dir.file("prints/4.png"),
                Image(40, 30, PixelFormat{ColorType::RGB, 8}, Color{10, 10, 10, 0}),
                WriteOptions{});
    auto w = open_window();
    PreviewPage* p = preview(*w);
    type_into(p->print_edit(), dir.file("prints/print.tif"));
    click(p->open_button());
    ASSERT_TRUE(wait_idle(p));
    ASSERT_NE(p->panel(), nullptr) << p->messages()->lines().join("\n").toStdString();
    const std::string said = p->messages()->lines().join("\n").toStdString();
    EXPECT_NE(said.find("is a guess"), std::string::npos) << said;
    // rfind with position 0 can match only at the start, so this asks whether the text begins with
    // "a guess: ".
    EXPECT_EQ(p->panel()->model().views_source.rfind("a guess: ", 0), 0u)
        << p->panel()->model().views_source;

    // The count typed is taken, and is no guess.
    type_into(p->views_edit(), "3");
    click(p->open_button());
    ASSERT_TRUE(wait_idle(p));
    ASSERT_NE(p->panel(), nullptr);
    EXPECT_EQ(p->panel()->model().views, 3);
    // Searches all lines, so the guess stated at the first opening must have been cleared when the
    // second began.
    EXPECT_EQ(p->messages()->lines().join("\n").indexOf("guess"), -1);
    // So is the sequence folder chosen.
    type_into(p->views_edit(), "");
    // The typed count is emptied again just above, so the 3 can now come only from this folder.
    type_into(p->folder_edit(), dir.file("seq"));
    click(p->open_button());
    ASSERT_TRUE(wait_idle(p));
    ASSERT_NE(p->panel(), nullptr);
    EXPECT_EQ(p->panel()->model().views, 3);
    EXPECT_EQ(p->messages()->lines().join("\n").indexOf("guess"), -1);
}

TEST_F(PreviewStepTest, ALongStatusLineDoesNotWidenTheWindow) {
    // A folder of a long name: the status line names it.
    const fs::path deep = dir.path() / std::string(120, 'p') / std::string(120, 'q');
    make_print(dir.path() / "seq", deep);
    make_sequence(deep);
    auto w = open_window();
    // Measured before the preview page has any long text to show.
    const int width = w->width();
    PreviewPage* p = preview(*w);
    type_into(p->print_edit(), (deep / "print.tif").string());
    click(p->open_button());
    ASSERT_TRUE(wait_idle(p));
    ASSERT_NE(p->panel(), nullptr);
    QApplication::processEvents();
    // The two folder names alone have 240 characters, so a longer text shows that the label holds
    // the path uncut.
    EXPECT_GT(p->panel()->status_label()->text().size(), 240);
    EXPECT_EQ(w->width(), width);
    // A minimum size above the present width would let the layout force the window wider later,
    // even if it has not grown yet.
    EXPECT_LE(w->minimumSizeHint().width(), width);
}

TEST_F(PreviewStepTest, APrintGivenOnTheCommandLineOpensInThePreview) {
    make_print(dir.path() / "seq", dir.path() / "prints");
    auto w = open_window();
    // This one call must select the step, enter the print, offer its job and start the reading;
    // the test clicks nothing.
    w->open_print_file(QString::fromStdString(dir.file("prints/print.tif")));
    // Taken with page() and not step(), whose click would select the preview itself and so hide a
    // failure to do it.
    auto* p = static_cast<PreviewPage*>(w->page("preview"));
    EXPECT_EQ(w->current_page(), p);
    EXPECT_EQ(p->job_edit()->text().toStdString(), dir.file("prints/print.txt"));
    ASSERT_TRUE(wait_idle(p));
    ASSERT_NE(p->panel(), nullptr) << p->messages()->lines().join("\n").toStdString();
}

TEST_F(PreviewStepTest, AFileThatIsNoPrintOfTheJobSaysWhyAtOnce) {
    make_print(dir.path() / "seq", dir.path() / "prints");
    write_image(dir.file("prints/photo.png"),
                test::random_image(400, 300, PixelFormat{ColorType::RGB, 8}, 3), WriteOptions{});
    auto w = open_window();
    PreviewPage* p = preview(*w);
    type_into(p->print_edit(), dir.file("prints/photo.png"));
    // The refusal is there as soon as the path is entered; the open button has not been clicked.
    EXPECT_NE(refusal_text(p->refusal("print")).indexOf("is not a print of the job"), -1)
        << refusal_text(p->refusal("print")).toStdString();
    type_into(p->print_edit(), dir.file("prints/print.tif"));
    // A print that fits the job takes the refusal away, again without a click.
    EXPECT_TRUE(refusal_text(p->refusal("print")).isEmpty());
}

TEST_F(PreviewStepTest, BadFilesAreRefusedBesideTheirEntries) {
    make_print(dir.path() / "seq", dir.path() / "prints");
    test::write_file(dir.file("prints/notes.txt"), "not a job");
    auto w = open_window();
    PreviewPage* p = preview(*w);
    type_into(p->print_edit(), dir.file("prints/missing.tif"));
    type_into(p->job_edit(), dir.file("prints/notes.txt"));
    click(p->open_button());
    // One click reports both entries, and no work starts while either is refused.
    EXPECT_FALSE(p->busy());
    EXPECT_NE(refusal_text(p->refusal("print")).indexOf("missing.tif"), -1);
    EXPECT_NE(refusal_text(p->refusal("job")).indexOf("notes.txt"), -1)
        << refusal_text(p->refusal("job")).toStdString();

    // A print of another job: the reading says so at the step, and the window stays.
    test::write_file(dir.file("prints/other.txt"),
                     "hppi:600\nvppi:100\nlpic:50\nfw:20\nfh:10\nmarginh:2\n");
    // Both files can be read, so this time the work starts. The mismatch, an hppi of 600 against
    // the print's 300, is told as a message and not as a refusal.
    type_into(p->print_edit(), dir.file("prints/print.tif"));
    type_into(p->job_edit(), dir.file("prints/other.txt"));
    click(p->open_button());
    ASSERT_TRUE(wait_idle(p));
    EXPECT_EQ(p->panel(), nullptr);
    // Must be an ASSERT, because back() below is not allowed on an empty list.
    ASSERT_FALSE(p->messages()->lines().isEmpty());
    EXPECT_NE(p->messages()->lines().back().indexOf("is not a print of the job"), -1)
        << p->messages()->lines().join("\n").toStdString();
    EXPECT_TRUE(w->isVisible());
}

TEST_F(PreviewStepTest, AFolderIsPreviewedInMemoryWithTheQuestionAtTheStep) {
    make_sequence(dir.path() / "seq");
    // The file has no content; its presence is what raises the question about the direction.
    test::write_file(dir.file("seq/RL.txt"), "");
    test::write_file(dir.file("job.txt"), job_text());
    // Taken after RL.txt is in place, so that the later comparison shows only what the preview
    // itself adds or removes.
    const std::vector<std::string> before = test::names_in(dir.path() / "seq");
    auto w = open_window();
    PreviewPage* p = preview(*w);
    type_into(p->job_edit(), dir.file("job.txt"));
    type_into(p->folder_edit(), dir.file("seq"));
    click(p->folder_button());
    // The indicator contradicts the job: the question waits at the step for a click.
    ASSERT_TRUE(QTest::qWaitFor([p] { return p->messages()->asking(); }, kWorkTimeoutMs));
    // The question is shown as rich text, so the engine's wording has to be escaped in the same
    // way before it is searched for.
    EXPECT_NE(p->messages()->question_text().indexOf(QString(kSwitchToRightToLeft).toHtmlEscaped()),
              -1);
    // A waiting question is part of the work: the step stays busy until it is answered.
    EXPECT_TRUE(p->busy());
    click(p->messages()->yes_button());
    ASSERT_TRUE(wait_idle(p));
    ASSERT_NE(p->panel(), nullptr) << p->messages()->lines().join("\n").toStdString();
    // The empty RL.txt is not counted as a view.
    EXPECT_EQ(p->panel()->model().views, 3);
    // Right to left: the eye meets the last file first.
    EXPECT_EQ(shown(p->panel()), colour_of_file(3));
    EXPECT_TRUE(p->messages()->lines().contains("Reading images..."));
    EXPECT_EQ(test::names_in(dir.path() / "seq"), before);  // no print written
}

TEST_F(PreviewStepTest, AFolderWithoutImagesIsAMessageAtTheStepNotAnEnd) {
    fs::create_directories(dir.path() / "empty");
    test::write_file(dir.file("job.txt"), job_text());
    auto w = open_window();
    PreviewPage* p = preview(*w);
    type_into(p->job_edit(), dir.file("job.txt"));
    type_into(p->folder_edit(), dir.file("empty"));
    click(p->folder_button());
    ASSERT_TRUE(wait_idle(p));
    QApplication::processEvents();
    // The step shows the engine's own message with "error: " put before it, so the expected line
    // is built from the same constant.
    EXPECT_TRUE(
        p->messages()->lines().contains(QStringLiteral("error: ") + kNoSequenceImagesMessage))
        << p->messages()->lines().join("\n").toStdString();
    EXPECT_EQ(p->panel(), nullptr);
    EXPECT_TRUE(w->isVisible());
    // The step must be ready for another try after the failure.
    EXPECT_TRUE(p->folder_button()->isEnabled());
}

TEST_F(PreviewStepTest, ACloseWhileAQuestionWaitsEndsTheWork) {
    make_sequence(dir.path() / "seq");
    test::write_file(dir.file("seq/RL.txt"), "");
    test::write_file(dir.file("job.txt"), job_text());
    auto w = open_window();
    PreviewPage* p = preview(*w);
    type_into(p->job_edit(), dir.file("job.txt"));
    type_into(p->folder_edit(), dir.file("seq"));
    click(p->folder_button());
    ASSERT_TRUE(QTest::qWaitFor([p] { return p->messages()->asking(); }, kWorkTimeoutMs));
    // The work cannot go on without an answer and none is given, so the close itself has to
    // release it.
    post_close(w.get());
    QTest::qWait(0);
    QApplication::processEvents();
    // No wait_idle() stands before this: the close has to end the work before its handling
    // returns.
    EXPECT_FALSE(p->busy());
}

TEST_F(WorkshopWindowTest, TheWindowOpensOnTheStepLastUsedWithItsFolders) {
    {
        // The block destroys the first window before the second is opened, as between two runs of
        // the program.
        auto w = open_window();
        EXPECT_EQ(w->current_page()->state_name(), "pitch-test");  // the first time
        PitchTestPage* p = pitch(*w);
        dialogs.open(kExampleJob);
        click(p->findChildren<QPushButton*>().front());
        // Makes the preview the last step used; that, and not the first step, must be found again
        // below.
        preview(*w);
        EXPECT_EQ(w->current_page()->state_name(), "preview");
        post_close(w.get());
        QTest::qWait(0);
    }
    // Reads the saved file directly, so that a fault in saving is told apart from one in
    // restoring.
    const WorkshopState state = read_workshop_state(state_file());
    EXPECT_EQ(state_value(state, "step"), "preview");
    EXPECT_EQ(state_value(state, "pitch-test job folder"),
              fs::path(kExampleJob).parent_path().string());
    // Only the workshop's own file is in the data folder.
    EXPECT_EQ(test::names_in(data.path()), std::vector<std::string>{"Trelmo_workshop.txt"});

    auto w = open_window();
    EXPECT_EQ(w->current_page()->state_name(), "preview");
    // Rows count from 0, so the preview is the fourth step.
    EXPECT_EQ(w->step_list()->currentRow(), 3);  // after the print step
    // The job dialog starts in the folder remembered.
    PitchTestPage* p = pitch(*w);
    // Only the folder the dialog starts in matters here, not the answer it gives.
    dialogs.open("");
    click(p->findChildren<QPushButton*>().front());
    ASSERT_FALSE(dialogs.of_kind("open").empty());
    // The first window's dialog is in the same record, so the last entry is the one just opened.
    EXPECT_EQ(dialogs.of_kind("open").back().initialdir,
              fs::path(kExampleJob).parent_path().string());
}

TEST_F(WorkshopWindowTest, TheEntriesAreAsTheyWereLeftAtTheNextStart) {
    {
        auto w = open_window();
        // Entries are changed on all four pages before the single close, which has to save each of
        // them and not only the page in front.
        auto* views = step<ViewsPage>(*w, "views");
        type_into(views->views_edit(), "7");
        type_into(views->parallax_edit(), "15");
        test::click_indicator(views->crop_box());
        auto* print = step<PrintPage>(*w, "print");
        test::click_indicator(print->typed_button());
        type_into(print->value_edit("hppi"), "720");
        test::click_indicator(print->group_button("Images format", "tif"));
        type_into(print->sequence_edit(), dir.file("seq"));
        PitchTestPage* p = pitch(*w);
        type_into(p->from_edit(), "40");
        PreviewPage* v = preview(*w);
        type_into(v->views_edit(), "5");
        post_close(w.get());
        QTest::qWait(0);
    }
    auto w = open_window();
    // page() reaches a page without selecting it, so the entries must be restored on pages that
    // have not been visited since the start.
    auto* views = static_cast<ViewsPage*>(w->page("views"));
    EXPECT_EQ(views->views_edit()->text(), "7");
    EXPECT_EQ(views->parallax_edit()->text(), "15");
    EXPECT_TRUE(views->crop_box()->isChecked());
    auto* print = static_cast<PrintPage*>(w->page("print"));
    EXPECT_TRUE(print->typed_button()->isChecked());
    EXPECT_EQ(print->value_edit("hppi")->text(), "720");
    EXPECT_TRUE(print->group_button("Images format", "tif")->isChecked());
    // The formats exclude each other, so restoring tif has to leave jpg unchecked.
    EXPECT_FALSE(print->group_button("Images format", "jpg")->isChecked());
    EXPECT_EQ(print->sequence_edit()->text().toStdString(), dir.file("seq"));
    EXPECT_EQ(static_cast<PitchTestPage*>(w->page("pitch-test"))->from_edit()->text(), "40");
    EXPECT_EQ(static_cast<PreviewPage*>(w->page("preview"))->views_edit()->text(), "5");
}

TEST_F(WorkshopWindowTest, TheWindowHasAnIconOfItsOwn) {
    auto w = open_window();
    ASSERT_FALSE(w->windowIcon().isNull());
    const QImage icon = w->windowIcon().pixmap(32, 32).toImage();
    // The pixel positions below hold for a 32-pixel picture only, and pixmap() may return a
    // smaller one than asked for.
    ASSERT_EQ(icon.width(), 32);
    EXPECT_GT(icon.pixelColor(21, 14).lightness(), 230);  // the loupe's white ring
    EXPECT_GT(icon.pixelColor(1, 28).red(), 150);         // the sheet's first, red stripe
    EXPECT_EQ(icon.pixelColor(0, 0).alpha(), 0);          // a rounded corner
}

}  // namespace
}  // namespace trelmo
