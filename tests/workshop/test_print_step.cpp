// The print step of the workshop window offscreen, driven by typing and clicks: the print made
// from a job file or from typed values equals trelmo-batch's own, byte for byte; the typed
// values are refused as the job form refuses them, beside their entries; Cancel and a close
// while the print is made leave no file; the engine's question waits at the step; and the
// steps hand their results on (the pitch test's used lpic, the views written, the print to the
// preview); the PDF/X options chosen at the step make trelmo-batch's PDF with the same options
// (the canvas before calibration's too), are refused with its messages, and are there for a
// .pdf print alone.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTest>
#include <filesystem>

#include "app/qt_test_app.h"
#include "app/scripted_dialogs.h"
#include "imaging/codecs/codec.h"
#include "imaging/colour_management.h"
#include "job/engine_job.h"
#include "preview/preview_panel.h"
#include "support/batch_process.h"
#include "support/colour_profiles.h"
#include "support/test_support.h"
#include "workshop/pitch_test_page.h"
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

// Drives the print step through a real workshop window, with scripted answers in place of the
// dialogs. A test types the entries, clicks the make button, waits in the event loop until the
// page is no longer busy, and then reads the step's messages and files. What the window wrote is
// compared with the file trelmo-batch writes from the same job, sequence and options, so the
// command line sets the expected bytes. Prints as PDF also need SOURCE_DATE_EPOCH held the same
// for both programs. The window's state lives in one temporary folder and the test's files in
// another.
constexpr int kWorkTimeoutMs = 120000;
const std::string kExamples = std::string(TRELMO_SOURCE_DIR) + "/examples";
const std::string kExampleJob = kExamples + "/job.txt";

// The example job's values as the job form shows them.
const std::vector<std::pair<std::string, std::string>> kExampleValues = {
    {"hppi", "600"}, {"vppi", "300"}, {"lpic", "40.2"},
    {"fw", "80"},    {"fh", "60"},    {"marginh", "5"}};

// trelmo-batch's print of `jobfile` on `seqdir` into `output`.
void batch_print(const std::string& jobfile, const std::string& seqdir, const std::string& output) {
    // The output is dropped and only the exit status is checked. A failed ASSERT leaves this
    // helper alone and the calling test goes on, so the comparison of files that follows may fail
    // as well.
    const std::string cmd = test::shell_quoted(TRELMO_BATCH_EXE) + " --quiet " +
                            test::shell_quoted(jobfile) + " " + test::shell_quoted(seqdir) + " " +
                            test::shell_quoted(output) + " > /dev/null 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
}

// A sequence of three small views in `folder`, and a job for it.
void write_small_sequence(const std::string& folder, const std::string& jobfile) {
    fs::create_directories(folder);
    for (int i = 1; i <= 3; ++i) {
        // The red grows with the number, 60, 120 and 180, so the order in which the views are laid
        // shows in the print.
        write_image(folder + "/" + std::to_string(i) + ".png",
                    Image(40, 30, PixelFormat{ColorType::RGB, 8},
                          Color{static_cast<std::uint16_t>(60 * i), 90, 90, 0}),
                    WriteOptions{});
    }
    // 300 pixels per inch over 50 lenses per inch gives 6 pixels to a lens, 2 for each of the
    // three views.
    test::write_file(jobfile,
                     "hppi:300.0\nvppi:100.0\nlpic:50.0\nfw:20.0\nfh:10.0\nmarginh:2.0\n"
                     "Sequence direction:LR\nImages format:png\nAlignment pattern position:ext\n");
}

// The window refers to the scripted dialogs, and is declared after them so that it is destroyed
// first.
class PrintStepTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Must come before the window, since Qt needs its application object before a widget is
        // made.
        test::ensure_qt_app();
        window = std::make_unique<WorkshopWindow>(dialogs, data.path() / "Trelmo_workshop.txt");
        window->show();
        // The steps are chosen by mouse clicks, which need a window that is really on screen, if
        // only the offscreen one.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        page = step<PrintPage>("print");
        ASSERT_NE(page, nullptr);
    }
    void TearDown() override {
        // A test that ends early on a failed ASSERT can leave a run going, so the pages are
        // stopped before the window that owns them is destroyed.
        for (StepPage* p : window->pages()) {
            p->stop_work();
        }
        window.reset();
    }

    // Clicks the step in the window's list and gives its page.
    template <typename Page>
    Page* step(const QString& name) {
        // Relies on the list's rows standing in the order of pages(): the page at index i is row
        // i.
        for (std::size_t i = 0; i < window->pages().size(); ++i) {
            if (window->pages()[i]->state_name() == name) {
                QListWidget* list = window->step_list();
                const QRect r = list->visualItemRect(list->item(static_cast<int>(i)));
                // The click goes to the viewport because an item view takes its mouse events
                // there, and visualItemRect gives its rectangle in the viewport's coordinates.
                QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, r.center());
            }
        }
        EXPECT_EQ(window->current_page(), window->page(name));
        // The cast is not checked at run time, so the caller must ask for the class that belongs
        // to the name.
        return static_cast<Page*>(window->page(name));
    }
    bool wait_idle(StepPage* p) {
        // The wait runs the event loop, which lets the page receive the end of its work. It gives
        // false after the timeout, so callers have to check the answer before they read the
        // results.
        return QTest::qWaitFor([p] { return !p->busy(); }, kWorkTimeoutMs);
    }
    std::string said() const { return page->messages()->lines().join("\n").toStdString(); }

    // Kept apart from dir, so that the window's state file does not turn up when a test lists dir
    // to see what a run left.
    test::TempDir data;
    test::TempDir dir;
    test::ScriptedDialogs dialogs;
    std::unique_ptr<WorkshopWindow> window;
    PrintPage* page = nullptr;
};

TEST_F(PrintStepTest, TheJobFilesPrintIsTrelmoBatchsOwnAndOpensInThePreview) {
    // The values appear only after a pause in the typing, which is why the next check waits
    // instead of reading at once.
    type_into(page->job_file_edit(), kExampleJob);
    // The file's values shown (when the entry is left, or once the typing pauses).
    EXPECT_TRUE(QTest::qWaitFor([this] { return page->value_edit("hppi")->text() == "600.0"; }));
    EXPECT_TRUE(page->group_button("Images format", "png")->isChecked());
    type_into(page->sequence_edit(), kExamples);
    type_into(page->output_edit(), dir.file("print.tif"));
    click(page->make_button());
    // The click returns while the print is still being made; until it ends, Cancel is open and a
    // second start is barred.
    EXPECT_TRUE(page->busy());
    EXPECT_TRUE(page->cancel_button()->isEnabled());
    EXPECT_FALSE(page->make_button()->isEnabled());
    ASSERT_TRUE(wait_idle(page));
    EXPECT_EQ(page->stage_label()->text(), "Job completed.");
    EXPECT_NE(said().find("used lpic: "), std::string::npos) << said();

    batch_print(kExampleJob, kExamples, dir.file("batch.tif"));
    EXPECT_EQ(test::read_file(dir.file("print.tif")), test::read_file(dir.file("batch.tif")));

    // The print goes on to the preview step with its job and its sequence.
    click(page->preview_button());
    auto* preview = static_cast<PreviewPage*>(window->page("preview"));
    EXPECT_EQ(window->current_page(), preview);
    // The preview opens the print as work of its own, so its panel is looked for only when that
    // page is idle.
    ASSERT_TRUE(wait_idle(preview));
    ASSERT_NE(preview->panel(), nullptr) << preview->messages()->lines().join("\n").toStdString();
    EXPECT_EQ(preview->panel()->model().views, 12);
}

TEST_F(PrintStepTest, APdfNameMakesTrelmoBatchsPdfXPrintWithItsWarningAtTheStep) {
    const char* before = std::getenv("SOURCE_DATE_EPOCH");
    // The variable's old text was copied just before, because the pointer from getenv need not
    // stay valid once the environment is changed. With the same seconds in both programs the PDFs
    // carry the same dates; trelmo-batch inherits the value from this process.
    const std::string kept = before != nullptr ? before : "";
    ::setenv("SOURCE_DATE_EPOCH", "1798000000", 1);
    type_into(page->job_file_edit(), kExampleJob);
    type_into(page->sequence_edit(), kExamples);
    type_into(page->output_edit(), dir.file("print.pdf"));
    click(page->make_button());
    // Kept for later and not asserted here: an ASSERT would return before the environment is put
    // back, and later tests would run with the changed date.
    const bool idle = wait_idle(page);
    fs::create_directories(dir.file("batch"));
    // The same file name in a folder of its own, so the name cannot be what makes the two files
    // differ.
    batch_print(kExampleJob, kExamples, dir.file("batch/print.pdf"));
    if (before != nullptr) {
        ::setenv("SOURCE_DATE_EPOCH", kept.c_str(), 1);
    } else {
        ::unsetenv("SOURCE_DATE_EPOCH");
    }
    ASSERT_TRUE(idle);
    EXPECT_EQ(page->stage_label()->text(), "Job completed.");
    EXPECT_NE(said().find("the PDF/X-4 output intent is sRGB, a display profile"),
              std::string::npos)
        << said();
    const std::string made = test::read_file(dir.file("print.pdf"));
    EXPECT_EQ(made.substr(0, 8), "%PDF-1.6");
    // Compared inside EXPECT_TRUE so that a failure does not print two whole PDFs.
    EXPECT_TRUE(made == test::read_file(dir.file("batch/print.pdf")));
}

// The button in the same row as `edit` of the grid that holds it.
QPushButton* button_beside(QWidget* page, QLineEdit* edit) {
    // A page can hold several grids; indexOf gives -1 for those that do not hold the entry
    // themselves.
    for (QGridLayout* grid : page->findChildren<QGridLayout*>()) {
        const int at = grid->indexOf(edit);
        if (at < 0) {
            continue;
        }
        int row = 0;
        int column = 0;
        int rows = 0;
        int columns = 0;
        grid->getItemPosition(at, &row, &column, &rows, &columns);
        // Looks only to the right of the entry: for one in column 1 of a grid of 4, at columns 2
        // and 3. If the entry spans more than one column, the item found there is the entry
        // itself, which the cast turns down, and the search goes on.
        for (int c = column + 1; c < grid->columnCount(); ++c) {
            // Null for an empty cell.
            QLayoutItem* item = grid->itemAtPosition(row, c);
            if (item != nullptr) {
                // An item may be a spacer or a layout with no widget; the cast of a null pointer
                // is null again, so such cells are passed over.
                if (auto* b = qobject_cast<QPushButton*>(item->widget())) {
                    return b;
                }
            }
        }
    }
    // No button in the row, or the entry in no grid at all. Callers check for null before they
    // click.
    return nullptr;
}

TEST_F(PrintStepTest, ThePrintsSaveDialogOffersPdfBesideTiff) {
    QPushButton* choose = button_beside(page, page->output_edit());
    ASSERT_NE(choose, nullptr);
    // The answer has to be waiting before the click, as the dialog is asked for while the click is
    // handled.
    dialogs.save(dir.file("chosen.pdf"));
    click(choose);
    EXPECT_EQ(page->output_edit()->text().toStdString(), dir.file("chosen.pdf"));
    const std::vector<test::DialogCall> saves = dialogs.of_kind("save");
    ASSERT_EQ(saves.size(), 1u);
    // Asserted, because the indexes below would otherwise reach past the end of the list.
    ASSERT_EQ(saves[0].filetypes.size(), 2u);
    EXPECT_EQ(saves[0].filetypes[0].pattern, ".tif");
    EXPECT_EQ(saves[0].filetypes[1].label, "pdf files");
    EXPECT_EQ(saves[0].filetypes[1].pattern, ".pdf");
}

TEST_F(PrintStepTest, TypedValuesMakeThePrintAndTheirJobIsKeptBesideIt) {
    click(page->typed_button());
    for (const auto& [key, text] : kExampleValues) {
        type_into(page->value_edit(key), text);
    }
    // Of the choices by button only this one is clicked. The direction and the alignment pattern's
    // position stay as the form starts, and must agree with the example job for the prints to be
    // equal.
    click(page->group_button("Images format", "png"));
    type_into(page->sequence_edit(), kExamples);
    type_into(page->output_edit(), dir.file("print.tif"));
    click(page->make_button());
    ASSERT_TRUE(wait_idle(page));
    ASSERT_TRUE(fs::is_regular_file(dir.file("print.tif"))) << said();
    // Made from the example's own job file and not from the kept one, so a typed value that was
    // changed on its way into the job would show as a difference.
    batch_print(kExampleJob, kExamples, dir.file("batch.tif"));
    EXPECT_EQ(test::read_file(dir.file("print.tif")), test::read_file(dir.file("batch.tif")));
    // The job is kept under the print's name with .txt in place of .tif.
    const EngineJob kept = read_engine_job(dir.file("print.txt"));
    EXPECT_EQ(kept.lpic, 40.2);
    EXPECT_EQ(kept.imformat, "png");
    EXPECT_EQ(page->made_job_file().toStdString(), dir.file("print.txt"));
}

TEST_F(PrintStepTest, EntriesAreRefusedBesideThemWithTheJobFormsAndTheCommandLinesMessages) {
    click(page->typed_button());
    struct Case {
        std::string key, text, refusal;
    };
    // The empty refusals belong to values that are accepted, such as a margin of 0, and check that
    // a good entry is not marked because its neighbours are wrong.
    const std::vector<Case> cases = {
        {"hppi", "6oo", "Enter numeric values in numeric fields"},
        {"vppi", "", "Enter numeric values in numeric fields"},
        {"lpic", "4", "Value of Measured pitch (1/inch) is out of range"},
        {"fw", "80", ""},
        {"fh", "4.9", "Value of Picture height (mm) is out of range"},
        {"marginh", "0", ""},
    };
    // Everything is typed before the one click, so the refusals must all appear together and not
    // one at a time.
    for (const Case& c : cases) {
        type_into(page->value_edit(c.key), c.text);
    }
    type_into(page->sequence_edit(), dir.file("none"));
    type_into(page->output_edit(), dir.file("print.bmp"));
    click(page->make_button());
    // No wait is needed: bad entries are refused within the click and no run starts.
    EXPECT_FALSE(page->busy());
    for (const Case& c : cases) {
        EXPECT_EQ(refusal_text(page->refusal(c.key)).toStdString(), c.refusal) << c.key;
    }
    EXPECT_EQ(refusal_text(page->refusal("sequence")).toStdString(),
              dir.file("none") + ": no such folder");
    EXPECT_FALSE(refusal_text(page->refusal("output")).isEmpty());

    // Mended, the refusals go.
    for (const auto& [key, text] : kExampleValues) {
        type_into(page->value_edit(key), text);
    }
    type_into(page->sequence_edit(), "");
    type_into(page->output_edit(), "");
    click(page->make_button());
    // The job is good now, but the emptied sequence and output still hold the run back, with
    // messages of their own.
    EXPECT_FALSE(page->busy());
    EXPECT_TRUE(refusal_text(page->refusal("hppi")).isEmpty());
    EXPECT_EQ(refusal_text(page->refusal("sequence")), "Choose the sequence folder.");
    EXPECT_EQ(refusal_text(page->refusal("output")), "Choose the print's file.");

    // From a file: a file that holds no job is refused beside the job file's entry.
    click(page->from_job_file_button());
    test::write_file(dir.file("notes.txt"), "lpic:sixty\n");
    type_into(page->job_file_edit(), dir.file("notes.txt"));
    click(page->make_button());
    EXPECT_NE(refusal_text(page->refusal("jobfile")).indexOf("notes.txt"), -1);
    // The only file is the one the test wrote, so none of the refused clicks left a print or a
    // kept job.
    EXPECT_EQ(test::names_in(dir.path()), std::vector<std::string>{"notes.txt"});

    // A photo chosen as the job file, small or over the job file's limit, is refused as what
    // it is.
    for (const std::size_t side : {std::size_t{40}, std::size_t{700}}) {
        const std::string photo = dir.file("photo" + std::to_string(side) + ".png");
        // Random pixels hardly compress, so the side sets the file's size: 40 gives about 4.8 kB
        // of pixels (40 x 40 x 3 bytes) and 700 about 1.47 MB.
        write_image(photo, test::random_image(side, side, PixelFormat{ColorType::RGB, 8}, 5),
                    WriteOptions{});
        type_into(page->job_file_edit(), photo);
        click(page->make_button());
        EXPECT_EQ(refusal_text(page->refusal("jobfile")).toStdString(),
                  "Cannot read job file \"photo" + std::to_string(side) +
                      ".png\": it is a picture, not a job file of key:value lines.");
    }
}

TEST_F(PrintStepTest, CancelAndACloseWhileThePrintIsMadeLeaveNoFile) {
    // A print large enough to be stopped part-way.
    test::write_file(dir.file("job.txt"),
                     "hppi:1200.0\nvppi:600.0\nlpic:40.0\nfw:200.0\nfh:150.0\nmarginh:5.0\n"
                     "Sequence direction:LR\nImages format:png\nAlignment pattern position:ext\n");
    // 200 mm at 1200 pixels per inch is about 9449 pixels and 150 mm at 600 about 3543, over 33
    // million pixels before the margins. The work must still be going when the next click arrives.
    type_into(page->job_file_edit(), dir.file("job.txt"));
    type_into(page->sequence_edit(), kExamples);
    type_into(page->output_edit(), dir.file("print.tif"));
    click(page->make_button());
    // Without this a run that had already ended would make the cancel below prove nothing.
    ASSERT_TRUE(page->busy());
    click(page->cancel_button());
    // Cancel only asks the run to stop; the page stays busy until it has.
    ASSERT_TRUE(wait_idle(page));
    EXPECT_NE(said().find("Cancelled; no print was written."), std::string::npos) << said();
    EXPECT_EQ(page->progress_bar()->value(), 0);
    // Neither the print nor a temporary file may be left beside the job.
    EXPECT_EQ(test::names_in(dir.path()), std::vector<std::string>{"job.txt"});

    // Started again with the same entries, which also shows that a cancelled run leaves the step
    // ready for use.
    click(page->make_button());
    ASSERT_TRUE(page->busy());
    // The close as a window manager's close message arrives: an event through the queue.
    QCoreApplication::postEvent(window.get(), new QCloseEvent());
    QApplication::processEvents();
    // Checked without waiting: the close has to stop the run before its event is done with.
    EXPECT_FALSE(page->busy());
    EXPECT_EQ(test::names_in(dir.path()), std::vector<std::string>{"job.txt"});
}

TEST_F(PrintStepTest, TheEnginesQuestionWaitsAtTheStep) {
    write_small_sequence(dir.file("seq"), dir.file("job.txt"));
    // The marker file says RL while the job says LR, and this disagreement is what makes the
    // engine ask.
    test::write_file(dir.file("seq/RL.txt"), "");
    type_into(page->job_file_edit(), dir.file("job.txt"));
    type_into(page->sequence_edit(), dir.file("seq"));
    type_into(page->output_edit(), dir.file("print.tif"));
    click(page->make_button());
    // Waits for the question and not for the page to be idle, since the run stays busy until it is
    // answered and wait_idle would only time out.
    ASSERT_TRUE(QTest::qWaitFor([this] { return page->messages()->asking(); }, kWorkTimeoutMs));
    EXPECT_TRUE(page->busy());
    // No keeps the job's own direction, the same choice trelmo-batch makes below without being
    // asked.
    click(page->messages()->no_button());
    ASSERT_TRUE(wait_idle(page));
    EXPECT_TRUE(fs::is_regular_file(dir.file("print.tif"))) << said();
    batch_print(dir.file("job.txt"), dir.file("seq"), dir.file("batch.tif"));  // keeps LR
    EXPECT_EQ(test::read_file(dir.file("print.tif")), test::read_file(dir.file("batch.tif")));
}

TEST_F(PrintStepTest, TheStepsHandOnTheUsedLpicAndTheViewsWritten) {
    // The pitch test's chosen band becomes the job's measured pitch.
    auto* pitch = step<PitchTestPage>("pitch-test");
    // The print page is not touched in this part; what it holds afterwards has come from the pitch
    // test's copy button.
    type_into(pitch->job_file_edit(), kExampleJob);
    type_into(pitch->from_edit(), "40");
    type_into(pitch->to_edit(), "40.5");
    type_into(pitch->step_edit(), "0.25");
    type_into(pitch->output_edit(), dir.file("chart.tif"));
    click(pitch->make_button());
    ASSERT_TRUE(wait_idle(pitch));
    // 40, 40.25 and 40.5: two steps of 0.25 and the first pitch.
    ASSERT_EQ(pitch->bands_table()->rowCount(), 3);
    // Row 1 is the middle band, 40.25. A band has to be selected before the copy button has
    // something to hand on.
    const QRect r = pitch->bands_table()->visualItemRect(pitch->bands_table()->item(1, 0));
    QTest::mouseClick(pitch->bands_table()->viewport(), Qt::LeftButton, {}, r.center());
    click(pitch->copy_button());
    // Column 1 holds the band's used lpic, and this text, not the nominal pitch, must reach the
    // print step.
    const QString used = pitch->bands_table()->item(1, 1)->text();
    EXPECT_TRUE(page->typed_button()->isChecked());
    EXPECT_EQ(page->value_edit("lpic")->text(), used);
    EXPECT_EQ(page->value_edit("hppi")->text(), "600.0");  // the chart's job's other values

    // The views written are offered as the sequence folder.
    auto* views = step<ViewsPage>("views");
    // The picture and its depth map have the same 60 x 40 pixels, and the map is one flat grey,
    // which is enough for the views to be written.
    write_image(dir.file("photo.png"),
                Image(60, 40, PixelFormat{ColorType::RGB, 8}, Color{90, 120, 150, 0}),
                WriteOptions{});
    write_image(dir.file("depth.png"),
                Image(60, 40, PixelFormat{ColorType::L, 8}, Color{128, 0, 0, 0}), WriteOptions{});
    type_into(views->views_edit(), "4");
    type_into(views->picture_edit(), dir.file("photo.png"));
    type_into(views->depth_edit(), dir.file("depth.png"));
    type_into(views->output_edit(), dir.file("views"));
    click(views->write_button());
    ASSERT_TRUE(wait_idle(views));
    ASSERT_TRUE(fs::is_directory(dir.file("views")));
    EXPECT_EQ(page->sequence_edit()->text().toStdString(), dir.file("views"));

    // A folder the user typed is not replaced by a later offer.
    step<PrintPage>("print");
    type_into(page->sequence_edit(), kExamples);
    // Calls directly what a step does when it hands its folder on, so no second run of the views
    // is needed.
    page->offer_sequence(QString::fromStdString(dir.file("views")), {}, "The views");
    EXPECT_EQ(page->sequence_edit()->text().toStdString(), kExamples);
}

}  // namespace
}  // namespace trelmo

namespace trelmo {
namespace {

// The print step's press options: the bleed refused beside its entry as trelmo-batch refuses
// it; the print made with a bleed and marks is trelmo-batch's, its trim is said, and the
// preview step opens it inside its marks.
TEST_F(PrintStepTest, TheBleedAndTheMarksMakeTrelmoBatchsPressPrintAndItsPreview) {
    const std::string seq = dir.file("seq");
    fs::create_directories(seq);
    for (int i = 1; i <= 3; ++i) {
        // 48 x 28 pixels have the shape of the print with its bleed: 20 + 2 x 2 = 24 mm by 10 + 2
        // x 2 = 14 mm, and both are 12 to 7.
        write_image(seq + "/" + std::to_string(i) + ".png",
                    test::random_image(48, 28, PixelFormat{ColorType::RGB, 8},
                                       static_cast<std::uint32_t>(i)),
                    WriteOptions{});
    }
    const std::string job = dir.file("job.txt");
    test::write_file(job,
                     "hppi:300.0\nvppi:100.0\nlpic:50.0\nfw:20.0\nfh:10.0\nmarginh:2.0\n"
                     "Sequence direction:LR\nImages format:png\nAlignment pattern position:ext\n");
    type_into(page->job_file_edit(), job);
    type_into(page->sequence_edit(), seq);
    type_into(page->output_edit(), dir.file("print.tif"));
    // Above the limit of 20 mm, so the entry is refused before a run starts.
    type_into(page->bleed_edit(), "25");
    click(page->make_button());
    EXPECT_FALSE(page->busy());
    EXPECT_EQ(refusal_text(page->refusal(kBleedEntry)).toStdString(),
              "\"25\" is not a bleed: it needs a number of mm from 0 to 20.");
    EXPECT_FALSE(fs::exists(dir.file("print.tif")));

    type_into(page->bleed_edit(), "2");
    click(page->marks_box());
    ASSERT_TRUE(page->marks_box()->isChecked());
    click(page->make_button());
    ASSERT_TRUE(wait_idle(page));
    EXPECT_EQ(page->stage_label()->text(), "Job completed.") << said();
    // Only the start of the line is compared, since the positions that follow depend on how the
    // print is laid out.
    EXPECT_NE(said().find("trim: 20.0 x 10.0 mm asked, x "), std::string::npos) << said();
    EXPECT_NE(said().find("marks-free print: at x "), std::string::npos) << said();
    // Written out here because batch_print takes no options.
    const std::string cmd = test::shell_quoted(TRELMO_BATCH_EXE) + " --quiet --bleed 2 --marks " +
                            test::shell_quoted(job) + " " + test::shell_quoted(seq) + " " +
                            test::shell_quoted(dir.file("batch.tif")) + " > /dev/null 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    EXPECT_EQ(test::read_file(dir.file("print.tif")), test::read_file(dir.file("batch.tif")));

    click(page->preview_button());
    auto* preview = static_cast<PreviewPage*>(window->page("preview"));
    ASSERT_TRUE(wait_idle(preview));
    ASSERT_NE(preview->panel(), nullptr) << preview->messages()->lines().join("\n").toStdString();
    EXPECT_EQ(preview->panel()->model().views, 3);
    // The width asked is 20 mm and the bleed adds 2 mm on either side. The marks lie outside this
    // and must not be counted.
    EXPECT_EQ(preview->panel()->model().job.fw, 24.0);  // the bleed box's print
}

// SOURCE_DATE_EPOCH set while it lives (the PDF's dates), put back as it was after.
class SourceDate {
  public:
    explicit SourceDate(const char* seconds) {
        // The text is copied before setenv, which may change what this pointer shows.
        const char* before = std::getenv("SOURCE_DATE_EPOCH");
        had_ = before != nullptr;
        kept_ = had_ ? before : "";
        ::setenv("SOURCE_DATE_EPOCH", seconds, 1);
    }
    ~SourceDate() {
        // had_ tells a variable that was unset from one that was set but empty, so each is put
        // back as it was. As a destructor, this also runs when a failed ASSERT leaves the test
        // early.
        if (had_) {
            ::setenv("SOURCE_DATE_EPOCH", kept_.c_str(), 1);
        } else {
            ::unsetenv("SOURCE_DATE_EPOCH");
        }
    }
    // A copy would put the old value back at its own end, while the first object is still meant to
    // hold the new one.
    SourceDate(const SourceDate&) = delete;
    SourceDate& operator=(const SourceDate&) = delete;

  private:
    bool had_ = false;
    std::string kept_;
};

// Three random views of `format` in `folder` and a job for them in `jobfile`.
void write_random_sequence(const std::string& folder, const std::string& jobfile,
                           PixelFormat format) {
    fs::create_directories(folder);
    for (int i = 1; i <= 3; ++i) {
        // The view's number is also the seed, so the three pictures differ from each other.
        write_image(folder + "/" + std::to_string(i) + ".png",
                    test::random_image(40, 30, format, static_cast<std::uint32_t>(i)),
                    WriteOptions{});
    }
    test::write_file(jobfile,
                     "hppi:300.0\nvppi:100.0\nlpic:50.0\nfw:20.0\nfh:10.0\nmarginh:2.0\n"
                     "Sequence direction:LR\nImages format:png\nAlignment pattern position:ext\n");
}

void write_profile(const std::string& path, const std::vector<std::uint8_t>& profile) {
    // Built from the range of bytes, so zero bytes inside the profile do not cut it short.
    test::write_file(path, std::string(profile.begin(), profile.end()));
}

// The PDF/X option controls, the output intent's "Choose..." button among them.
std::vector<QWidget*> pdf_controls(PrintPage* page) {
    // The button may come back null when the row holds none, so a test has to check the list's
    // entries before it uses them.
    return {page->pdf_level_button(PdfLevel::automatic),
            page->pdf_level_button(PdfLevel::x1a),
            page->pdf_level_button(PdfLevel::x4),
            page->output_intent_edit(),
            button_beside(page, page->output_intent_edit()),
            page->output_condition_edit()};
}

TEST_F(PrintStepTest, ThePdfXLevelAndPrintingConditionChosenMakeTrelmoBatchsPdf) {
    struct Case {
        const char* what;
        PixelFormat format;
        PdfLevel level;
        bool press_profile;     // chosen as the output intent through the step's dialog
        const char* condition;  // typed as the output condition
        // The matching options for trelmo-batch. The name press.icc is replaced by its full path
        // when the arguments are put together.
        std::vector<std::string> batch;
        const char* version;
    };
    const std::vector<Case> cases = {
        {"PDF/X-4 of an RGB print under a press profile",
         PixelFormat{ColorType::RGB, 8},
         PdfLevel::x4,
         true,
         "",
         {"--pdf-x", "4", "--output-intent", "press.icc"},
         "%PDF-1.6"},
        {"PDF/X-1a of a grey print under a registered condition",
         PixelFormat{ColorType::L, 8},
         PdfLevel::x1a,
         false,
         "FOGRA39",
         {"--pdf-x", "1a", "--output-condition", "FOGRA39"},
         "%PDF-1.4"},
    };
    // Set once, ahead of the loop, so the window's prints and the processes started below work
    // with the same date.
    const SourceDate date("1798000000");
    write_profile(dir.file("press.icc"), test::cmyk_profile());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case has its own folder, but the page is the same throughout, so what an earlier
        // case typed or chose is still in its entries.
        const test::TempDir at;
        write_random_sequence(at.file("seq"), at.file("job.txt"), c.format);
        type_into(page->job_file_edit(), at.file("job.txt"));
        type_into(page->sequence_edit(), at.file("seq"));
        type_into(page->output_edit(), at.file("print.pdf"));
        click(page->pdf_level_button(c.level));
        ASSERT_TRUE(page->pdf_level_button(c.level)->isChecked());
        // Clears the profile left by the case before; otherwise the second print would be made
        // under both the press profile and the condition.
        type_into(page->output_intent_edit(), "");
        if (c.press_profile) {
            dialogs.open(dir.file("press.icc"));
            click(button_beside(page, page->output_intent_edit()));
            EXPECT_EQ(page->output_intent_edit()->text().toStdString(), dir.file("press.icc"));
            const std::vector<test::DialogCall> opens = dialogs.of_kind("open");
            // The scripted dialogs keep their calls from the start of the test, so the latest one
            // is at the back.
            ASSERT_FALSE(opens.empty());
            ASSERT_EQ(opens.back().filetypes.size(), 1u);
            EXPECT_EQ(opens.back().filetypes[0].pattern, ".icc");
        }
        type_into(page->output_condition_edit(), c.condition);
        click(page->make_button());
        ASSERT_TRUE(wait_idle(page));
        EXPECT_EQ(page->stage_label()->text(), "Job completed.") << said();
        // With a press profile or a registered condition given, the warning about an sRGB output
        // intent must not appear.
        EXPECT_EQ(said().find("warning: "), std::string::npos) << said();

        std::vector<std::string> args = {"--quiet"};
        for (const std::string& a : c.batch) {
            args.push_back(a == "press.icc" ? dir.file(a) : a);
        }
        fs::create_directories(at.file("batch"));
        // The job, the sequence and the output come after the options, in this order.
        args.insert(args.end(), {at.file("job.txt"), at.file("seq"), at.file("batch/print.pdf")});
        const test::BatchProcess batch = test::run_batch_process(at, args);
        ASSERT_EQ(batch.status, 0) << batch.err;
        const std::string made = test::read_file(at.file("print.pdf"));
        EXPECT_EQ(made.substr(0, 8), c.version);
        EXPECT_TRUE(made == test::read_file(at.file("batch/print.pdf")));
    }
}

TEST_F(PrintStepTest, ACanvasBeforeCalibrationAsPdfTakesThePrintsPdfXOptions) {
    const SourceDate date("1798000000");
    write_random_sequence(dir.file("seq"), dir.file("job.txt"), PixelFormat{ColorType::L, 8});
    type_into(page->job_file_edit(), dir.file("job.txt"));
    type_into(page->sequence_edit(), dir.file("seq"));
    type_into(page->output_edit(), dir.file("print.pdf"));
    // Asks for a second file from the same run, the canvas before calibration. Its .pdf name makes
    // it a PDF, and the options chosen for the print have to reach it too.
    type_into(page->uncalibrated_edit(), dir.file("canvas.pdf"));
    click(page->pdf_level_button(PdfLevel::x1a));
    type_into(page->output_intent_edit(), "");
    type_into(page->output_condition_edit(), "FOGRA39");
    click(page->make_button());
    ASSERT_TRUE(wait_idle(page));
    EXPECT_EQ(page->stage_label()->text(), "Job completed.") << said();
    EXPECT_EQ(said().find("warning: "), std::string::npos) << said();
    const std::string canvas = test::read_file(dir.file("canvas.pdf"));
    EXPECT_EQ(canvas.substr(0, 8), "%PDF-1.4");
    // The condition's name can be read in the file's bytes, so the canvas carries the same
    // printing condition and not just the same level.
    EXPECT_NE(canvas.find("FOGRA39"), std::string::npos);

    // trelmo-batch's canvas under the same options, byte for byte.
    fs::create_directories(dir.file("batch"));
    const test::BatchProcess batch = test::run_batch_process(
        dir, {"--quiet", "--pdf-x", "1a", "--output-condition", "FOGRA39", "--uncalibrated",
              dir.file("batch/canvas.pdf"), dir.file("job.txt"), dir.file("seq"),
              dir.file("batch/print.pdf")});
    ASSERT_EQ(batch.status, 0) << batch.err;
    EXPECT_TRUE(canvas == test::read_file(dir.file("batch/canvas.pdf")));
    EXPECT_TRUE(test::read_file(dir.file("print.pdf")) ==
                test::read_file(dir.file("batch/print.pdf")));
}

TEST_F(PrintStepTest, AnRgbPrintAtPdfX1aIsRefusedAtTheStepWithNothingWritten) {
    write_random_sequence(dir.file("seq"), dir.file("job.txt"), PixelFormat{ColorType::RGB, 8});
    type_into(page->job_file_edit(), dir.file("job.txt"));
    type_into(page->sequence_edit(), dir.file("seq"));
    type_into(page->output_edit(), dir.file("print.pdf"));
    click(page->pdf_level_button(PdfLevel::x1a));
    type_into(page->output_condition_edit(), "FOGRA39");
    click(page->make_button());
    // This refusal is looked for among the step's messages and not beside an entry, so the run
    // must have ended first.
    ASSERT_TRUE(wait_idle(page));
    EXPECT_NE(page->stage_label()->text(), "Job completed.");
    // trelmo-batch's rule and words, the step's own control named.
    const std::string refused =
        "PDF/X-1a holds only 8-bit CMYK and grey prints; this 8-bit RGB print needs PDF/X-4 (";
    EXPECT_NE(said().find("error: "), std::string::npos) << said();
    // The rule is worded the same in both programs up to the bracket; after it each names the
    // control its own user has.
    EXPECT_NE(said().find(refused + "choose it as the PDF/X level)"), std::string::npos) << said();
    // The command line's option must not show in a window, where there is nowhere to type it.
    EXPECT_EQ(said().find("--pdf-x"), std::string::npos) << said();
    // Only what the test put there: no print, whole or partial.
    EXPECT_EQ(test::names_in(dir.path()), (std::vector<std::string>{"job.txt", "seq"}));

    const test::BatchProcess batch =
        test::run_batch_process(dir, {"--quiet", "--pdf-x", "1a", "--output-condition", "FOGRA39",
                                      dir.file("job.txt"), dir.file("seq"), dir.file("b.pdf")});
    EXPECT_EQ(batch.status, 1);
    EXPECT_NE(batch.err.find(refused + "--pdf-x 4)"), std::string::npos) << batch.err;
}

TEST_F(PrintStepTest, AnOutputIntentTheWriterCannotUseIsRefusedBesideItWithTrelmoBatchsMessage) {
    write_random_sequence(dir.file("seq"), dir.file("job.txt"), PixelFormat{ColorType::RGB, 8});
    write_profile(dir.file("srgb.icc"), srgb_profile());
    test::write_file(dir.file("notes.icc"), "not a profile\n");
    struct Case {
        const char* what;
        const char* file;
        const char* message;  // its start
    };
    const std::vector<Case> cases = {
        {"a display profile", "srgb.icc", "is not an output-class (printer) ICC profile"},
        {"a file that is not there", "none.icc", "Cannot read the output intent"},
        {"a file that is no profile", "notes.icc", "is not an ICC profile for grey, RGB or CMYK"},
    };
    type_into(page->job_file_edit(), dir.file("job.txt"));
    type_into(page->sequence_edit(), dir.file("seq"));
    type_into(page->output_edit(), dir.file("print.pdf"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        type_into(page->output_intent_edit(), dir.file(c.file));
        click(page->make_button());
        // The profile is read and judged within the click, so the refusal is there without
        // waiting.
        EXPECT_FALSE(page->busy());
        const std::string shown = refusal_text(page->refusal(kOutputIntentEntry)).toStdString();
        EXPECT_NE(shown.find(c.message), std::string::npos) << shown;
        const test::BatchProcess batch =
            test::run_batch_process(dir, {"--quiet", "--output-intent", dir.file(c.file),
                                          dir.file("job.txt"), dir.file("seq"), dir.file("b.pdf")});
        EXPECT_EQ(batch.status, 1);
        // The whole error text is compared: the program's name, the step's message and a line end.
        // A change of wording on one side alone breaks this.
        EXPECT_EQ(batch.err, "trelmo-batch: " + shown + "\n");
        EXPECT_FALSE(fs::exists(dir.file("print.pdf")));
        EXPECT_FALSE(fs::exists(dir.file("b.pdf")));
    }
}

TEST_F(PrintStepTest, ThePdfXOptionsAreForAPdfNameAloneAndAreKeptBetweenStarts) {
    // The controls follow the name as it is typed; no run is needed to open or close them.
    type_into(page->output_edit(), dir.file("print.tif"));
    for (QWidget* w : pdf_controls(page)) {
        // Asserted first, as the list holds the result of a search that may find nothing.
        ASSERT_NE(w, nullptr);
        EXPECT_FALSE(w->isEnabled()) << w->metaObject()->className();
    }
    type_into(page->output_edit(), dir.file("print.pdf"));
    for (QWidget* w : pdf_controls(page)) {
        EXPECT_TRUE(w->isEnabled()) << w->metaObject()->className();
    }
    // Chosen while the name still ends in .pdf, since the controls take no input once they are
    // disabled.
    click(page->pdf_level_button(PdfLevel::x4));
    type_into(page->output_intent_edit(), dir.file("none.icc"));
    type_into(page->output_condition_edit(), "FOGRA39");

    // For a TIFF the options left in their entries play no part: the missing profile is not
    // refused and the print is trelmo-batch's plain TIFF.
    type_into(page->job_file_edit(), kExampleJob);
    type_into(page->sequence_edit(), kExamples);
    // The name changes last, which disables the controls but leaves in them the level, the missing
    // profile and the condition.
    type_into(page->output_edit(), dir.file("print.tif"));
    click(page->make_button());
    ASSERT_TRUE(wait_idle(page));
    EXPECT_EQ(page->stage_label()->text(), "Job completed.") << said();
    EXPECT_EQ(refusal_text(page->refusal(kOutputIntentEntry)), QString());
    batch_print(kExampleJob, kExamples, dir.file("batch.tif"));
    EXPECT_EQ(test::read_file(dir.file("print.tif")), test::read_file(dir.file("batch.tif")));

    // Kept between starts, and enabled again with a .pdf name.
    type_into(page->output_edit(), dir.file("print.pdf"));
    // Closed by an event and not just destroyed, because the close is what has to store the
    // entries for the next start.
    QCoreApplication::postEvent(window.get(), new QCloseEvent());
    QTest::qWait(0);  // the close is delivered at the next event run
    QApplication::processEvents();
    const fs::path state = data.path() / "Trelmo_workshop.txt";
    // The new window is built before the assignment destroys the old one, so it can read only what
    // the close has already written to the state file.
    window = std::make_unique<WorkshopWindow>(dialogs, state);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    // The earlier page went with its window, so the pointer must be fetched again before it is
    // used.
    page = step<PrintPage>("print");
    EXPECT_TRUE(page->pdf_level_button(PdfLevel::x4)->isChecked());
    EXPECT_FALSE(page->pdf_level_button(PdfLevel::automatic)->isChecked());
    EXPECT_EQ(page->output_intent_edit()->text().toStdString(), dir.file("none.icc"));
    EXPECT_EQ(page->output_condition_edit()->text().toStdString(), "FOGRA39");
    // Enabled without typing: the output name is restored with its .pdf ending, and the controls
    // must follow it at the start as well.
    for (QWidget* w : pdf_controls(page)) {
        EXPECT_TRUE(w->isEnabled()) << w->metaObject()->className();
    }
}

}  // namespace
}  // namespace trelmo
