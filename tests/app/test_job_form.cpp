// The job form in a real main window: its dialogs, its layout and first values, the
// outcomes of its buttons, the save prompt, and bad job files.
#include <QAbstractButton>
#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QRadioButton>
#include <QWidget>
#include <algorithm>
#include <filesystem>

#include "app/app_test_fixture.h"
#include "app/main_window.h"
#include "app/platform_profile.h"
#include "job/job_validation.h"
#include "job_form/job_form.h"
#include "job_form/job_form_window.h"

namespace trelmo::test {
namespace {

// Gives each test a fresh main window and a start folder. A test first queues the answers of the
// dialogs and what to do with the form, then calls run(): getjob comes back after the form has
// ended, so anything it needs must be in place before the call.
class JobFormTest : public AppTest {
  protected:
    void SetUp() override {
        AppTest::SetUp();
        // A folder of its own for the dialogs to start in, apart from the one that holds the job
        // files, so that a test can tell the start folder from the opened file's folder.
        std::filesystem::create_directories(tmp.path() / "start");
        // The Linux profile is named outright, so the tests use the same label width and window
        // size on whatever platform they run.
        job_pars = *platform_profile("Linux", (tmp.path() / "start").string());
        root = getroot(job_pars, QSize(1280, 1024));
    }
    void TearDown() override {
        // A test may close the window, and Qt may then have destroyed it. The QPointer is null in
        // that case and the delete has no effect; a plain pointer would be deleted twice.
        delete root.data();
        AppTest::TearDown();
    }
    // Fields and buttons are made anew for each call, while root, job_pars and dialogs stay. A
    // test can thus run a second form in the same window and see what the first one left behind.
    GetJobResult run() { return getjob(job_fields(), job_buttons(), job_pars, root, dialogs); }
    // A missing key gives a text that no expected value equals, so the comparison fails with a
    // readable message and no null pointer is followed.
    std::string value_text(const GetJobResult& r, const std::string& key) {
        const JobValue* v = r.user_pars.find(key);
        return v != nullptr ? v->display_text() : "<missing>";
    }

    JobPars job_pars;
    QPointer<QWidget> root;
};

// Positions are taken in the window's coordinates because the compared widgets have different
// parents, and their own y() values would not be comparable. A larger result means lower on the
// screen.
int top_of(QWidget* w, QWidget* root) {
    return w->mapTo(root, QPoint(0, 0)).y();
}

// Compares the whole text and returns the first match. A miss records a failure that does not stop
// the test, and returns null.
QLabel* label_with(QWidget* frame, const std::string& text) {
    for (QLabel* label : frame->findChildren<QLabel*>()) {
        if (label->text().toStdString() == text) {
            return label;
        }
    }
    ADD_FAILURE() << "no label \"" << text << "\"";
    return nullptr;
}

TEST_F(JobFormTest, CancelledOpenDialogGivesDefaultsInTheirScreenOrder) {
    dialogs.open("");
    // This body runs while run() is still waiting for the form. The layout has to be measured
    // here, since the form is gone from the window once run() returns.
    driver->on_form([this](QWidget* form) {
        // First values: five empty entries and the margin's whole-number default.
        for (const char* key : {"hppi", "vppi", "lpic", "fw", "fh"}) {
            EXPECT_EQ(entry_text(form, key), "") << key;
        }
        EXPECT_EQ(entry_text(form, "marginh"), "5");
        // One checked button for each group, from the top of the screen down. The record lists the
        // groups the other way round: direction, format, alignment.
        EXPECT_EQ(checked_radios(form),
                  (std::vector<std::string>{"External", "jpg", "Left to right"}));

        // From the top: the six field rows, then the groups in reverse order, then the
        // button row; the form sits at the bottom of the window.
        std::vector<std::string> order = {"Horizontal printing density (pixels/inch)",
                                          "Vertical printing density (pixels/inch)",
                                          "Measured pitch (1/inch)",
                                          "Picture width (mm)",
                                          "Picture height (mm)",
                                          "Margin height (mm)",
                                          "Alignment pattern position"};
        // Starts above any valid position, so a first label at y = 0 would pass too. From here on
        // previous carries over from one section to the next, which makes the checks one chain
        // from the first label to the button row.
        int previous = -1;
        for (const std::string& text : order) {
            QLabel* label = label_with(form, text);
            ASSERT_NE(label, nullptr);
            EXPECT_GT(top_of(label, root), previous) << text;
            previous = top_of(label, root);
        }
        for (const char* text : {"External", "Internal", "Edge-centered"}) {
            EXPECT_GT(top_of(button(form, text), root), previous) << text;
            previous = top_of(button(form, text), root);
        }
        EXPECT_GT(top_of(label_with(form, "Images format"), root), previous);
        previous = top_of(label_with(form, "Images format"), root);
        for (const char* text : {"jpg", "png", "tif"}) {
            EXPECT_GT(top_of(button(form, text), root), previous) << text;
            previous = top_of(button(form, text), root);
        }
        EXPECT_GT(top_of(label_with(form, "Sequence direction"), root), previous);
        previous = top_of(label_with(form, "Sequence direction"), root);
        for (const char* text : {"Left to right", "Right to left"}) {
            EXPECT_GT(top_of(button(form, text), root), previous) << text;
            previous = top_of(button(form, text), root);
        }
        QAbstractButton* cancel = button(form, "Cancel");
        QAbstractButton* quit = button(form, "Quit");
        QAbstractButton* submit = button(form, "Submit");
        EXPECT_GT(top_of(submit, root), previous);
        EXPECT_EQ(top_of(cancel, root), top_of(submit, root));
        EXPECT_LT(cancel->mapTo(root, QPoint()).x(), quit->mapTo(root, QPoint()).x());
        EXPECT_LT(quit->mapTo(root, QPoint()).x(), submit->mapTo(root, QPoint()).x());
        // 5 pixels around the form, around the button row and around each button.
        EXPECT_EQ(cancel->mapTo(root, QPoint()).x(), 15);
        // x + width is the first pixel past the button, so the same 5 + 5 + 5 = 15 pixels are
        // counted on the right as on the left.
        EXPECT_EQ(submit->mapTo(root, QPoint()).x() + submit->width(), root->width() - 15);
        EXPECT_EQ(form->mapTo(root, QPoint()).y() + form->height(), root->height() - 5);
        EXPECT_EQ(form->width(), root->width() - 10);

        // Labels are label_width characters wide, counted in widths of the digit "0";
        // entries take the rest of the row.
        QLabel* label = label_with(form, "Picture width (mm)");
        EXPECT_EQ(label->width(), QFontMetrics(label->font()).horizontalAdvance('0') * 32);
        // alignment() also holds the vertical flags, so the left flag is tested as a bit and not
        // by equality.
        EXPECT_TRUE(label->alignment() & Qt::AlignLeft);
        auto* entry = form->findChild<QLineEdit*>("fw");
        // The entry has no space of its own on the right: 5 pixels of the form and 5 of the row
        // make the 10.
        EXPECT_EQ(entry->mapTo(root, QPoint()).x() + entry->width(), root->width() - 10);
        click(form, "Quit");
    });
    const GetJobResult r = run();
    EXPECT_TRUE(r.quitted);
    EXPECT_FALSE(r.submitted);
    EXPECT_TRUE(r.user_pars.empty());
    EXPECT_EQ(r.jobfile, "");
    // The open dialog: over the main window, in the start folder, filtered on text files.
    ASSERT_EQ(dialogs.calls.size(), 1u);
    const DialogCall& open = dialogs.calls[0];
    EXPECT_EQ(open.kind, "open");
    EXPECT_EQ(open.title, "Open job file");
    EXPECT_EQ(open.initialdir, job_pars.initialdir);
    EXPECT_EQ(open.parent, root.data());
    ASSERT_EQ(open.filetypes.size(), 1u);
    EXPECT_EQ(open.filetypes[0].label, "text files");
    EXPECT_EQ(open.filetypes[0].pattern, ".txt");
    // Nothing of the form is left in the window.
    EXPECT_EQ(root->findChild<QWidget*>("jobframe"), nullptr);
}

// Every frame of the form and each of the three buttons has 5 pixels of space on each of its
// four sides; the spaces of neighbours add up.
TEST_F(JobFormTest, EveryFrameAndButtonHasFivePixelsOfSpaceOnEachSide) {
    dialogs.open("");
    driver->on_form([this](QWidget* form) {
        EXPECT_EQ(form->x(), 5);
        EXPECT_EQ(form->width(), root->width() - 10);
        EXPECT_EQ(form->y() + form->height(), root->height() - 5);
        EXPECT_GE(form->y(), 5);

        // The rows of the form from the top: six field rows, then heading and radio rows
        // by turns, then the button row.
        QList<QWidget*> rows = form->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
        // findChildren gives no promise about the order on the screen, so the rows are sorted by
        // their top edge before neighbours are compared.
        std::sort(rows.begin(), rows.end(), [](QWidget* a, QWidget* b) { return a->y() < b->y(); });
        std::vector<std::string> names;
        for (QWidget* row : rows) {
            names.push_back(row->objectName().toStdString());
            EXPECT_EQ(row->x(), 5) << names.back();
            EXPECT_EQ(row->width(), form->width() - 10) << names.back();
        }
        // 6 field rows, 3 groups of 2 rows and the button row make 13 names.
        std::vector<std::string> expected(6, "field_row");
        for (int g = 0; g < 3; ++g) {
            expected.push_back("heading_row");
            expected.push_back("radio_row");
        }
        expected.push_back("control_frame");
        // A fatal check, because front(), back() and the index of the heading row below rely on
        // the list having exactly these rows.
        ASSERT_EQ(names, expected);
        EXPECT_EQ(rows.front()->y(), 5);
        EXPECT_EQ(rows.back()->y() + rows.back()->height(), form->height() - 5);
        for (int i = 1; i < rows.size(); ++i) {
            // From the bottom edge of one row to the top of the next: 5 pixels below the one and 5
            // above the other. A row at y = 5 with a height of 20 ends at 25, so its neighbour
            // starts at 35.
            const int gap = rows[i]->y() - (rows[i - 1]->y() + rows[i - 1]->height());
            // Rows 0 to 5 are the fields, so row 6 is the first heading. The gap above it grows
            // with the window, hence a lower bound here and an exact value for the other rows.
            if (i == 6) {
                EXPECT_GE(gap, 10) << "above the first heading, where any free space lies";
            } else {
                EXPECT_EQ(gap, 10) << names[static_cast<std::size_t>(i)] << " " << i;
            }
        }

        QWidget* control = rows.back();
        QAbstractButton* cancel = button(form, "Cancel");
        QAbstractButton* quit = button(form, "Quit");
        QAbstractButton* submit = button(form, "Submit");
        for (QAbstractButton* b : {cancel, quit, submit}) {
            EXPECT_EQ(b->parentWidget(), control);
            EXPECT_EQ(b->y(), 5) << b->text().toStdString();
            EXPECT_EQ(b->y() + b->height(), control->height() - 5) << b->text().toStdString();
        }
        EXPECT_EQ(cancel->x(), 5);
        // Cancel and Quit are packed from the left with 5 + 5 pixels between them, while Submit is
        // held to the right edge. The distance from Quit to Submit depends on the window's width
        // and is not fixed here.
        EXPECT_EQ(quit->x(), cancel->x() + cancel->width() + 10);
        EXPECT_EQ(submit->x() + submit->width(), control->width() - 5);
        click(form, "Quit");
    });
    EXPECT_TRUE(run().quitted);
}

// Whether two widgets' places in `root` overlap.
bool overlap(QWidget* a, QWidget* b, QWidget* root) {
    // Both places are mapped into root first, since the geometry of a widget is relative to its
    // parent and the two may sit in different rows.
    const QRect ra(a->mapTo(root, QPoint()), a->size());
    const QRect rb(b->mapTo(root, QPoint()), b->size());
    // Widgets that merely touch do not count as overlapping: one 10 wide at x = 0 covers pixels 0
    // to 9, and a neighbour at x = 10 shares none of them.
    return ra.intersects(rb);
}

// The window cannot be made smaller than a size at which the form stays whole: every entry
// keeps the width it has at the window's first size, and no two labels, entries, radio
// buttons or buttons overlap. That size is no larger than the window's first size.
TEST_F(JobFormTest, AtItsSmallestTheWindowStillShowsTheWholeForm) {
    dialogs.open("");
    driver->on_form([this](QWidget* form) {
        // Taken before the window shrinks and compared at the end. No widget is added or removed
        // in between, so both lists follow the same order of entries.
        std::vector<int> entry_widths;
        for (QLineEdit* entry : form->findChildren<QLineEdit*>()) {
            entry_widths.push_back(entry->width());
            EXPECT_GT(entry->width(), 0);
        }
        const QSize minimum = root->minimumSize();
        EXPECT_FALSE(minimum.isEmpty());
        EXPECT_LE(minimum.width(), job_pars.width);
        EXPECT_LE(minimum.height(), job_pars.height);
        // Qt raises a requested size to the minimum size. Both numbers have to lie below the
        // minimum for the equality below to hold in width and height; the event run lets the
        // layout settle before anything is measured.
        root->resize(250, 400);
        QApplication::processEvents();
        EXPECT_EQ(root->size(), minimum);
        std::vector<QWidget*> parts;
        for (QWidget* w : form->findChildren<QWidget*>()) {
            // Rows and the form itself are left out: they enclose their children and would be
            // reported as overlapping them.
            if (w->isVisible() && (qobject_cast<QLabel*>(w) || qobject_cast<QLineEdit*>(w) ||
                                   qobject_cast<QAbstractButton*>(w))) {
                parts.push_back(w);
            }
        }
        // The form has 9 labels, 6 entries, 8 radio buttons and 3 buttons, 26 in all. The bound
        // keeps the loops below from passing because hardly any widget was found.
        ASSERT_GT(parts.size(), 20u);
        const QRect window = root->rect();
        for (std::size_t i = 0; i < parts.size(); ++i) {
            const QRect place(parts[i]->mapTo(root, QPoint()), parts[i]->size());
            EXPECT_TRUE(window.contains(place)) << parts[i]->objectName().toStdString();
            // Starting at i + 1 takes each pair once and never compares a widget with itself,
            // which would count as an overlap.
            for (std::size_t j = i + 1; j < parts.size(); ++j) {
                EXPECT_FALSE(overlap(parts[i], parts[j], root))
                    << parts[i]->metaObject()->className() << " "
                    << parts[i]->objectName().toStdString() << " and "
                    << parts[j]->metaObject()->className() << " "
                    << parts[j]->objectName().toStdString();
            }
        }
        std::vector<int> widths_at_minimum;
        for (QLineEdit* entry : form->findChildren<QLineEdit*>()) {
            widths_at_minimum.push_back(entry->width());
        }
        EXPECT_EQ(widths_at_minimum, entry_widths);
        click(form, "Quit");
    });
    EXPECT_TRUE(run().quitted);
}

// The field labels are label_width characters wide, a character being as wide as the digit
// "0" of the label's font, and each shows its whole text (the 32 characters of the Windows
// and Linux profiles, in this platform's font).
TEST_F(JobFormTest, EveryFieldLabelShowsItsWholeText) {
    // Ties the literal 32 used below to the profile: if the profile's width changes, the test
    // stops here and not with a puzzling pixel count.
    ASSERT_EQ(job_pars.label_width, 32);
    dialogs.open("");
    driver->on_form([](QWidget* form) {
        const QList<QWidget*> rows = form->findChildren<QWidget*>("field_row");
        ASSERT_EQ(rows.size(), 6);
        for (QWidget* row : rows) {
            QLabel* label = row->findChild<QLabel*>();
            ASSERT_NE(label, nullptr);
            const QFontMetrics metrics(label->font());
            EXPECT_EQ(label->width(), metrics.horizontalAdvance('0') * 32);
            // The number of characters does not decide this. "Horizontal printing density
            // (pixels/inch)" has 41 characters and must fit in 32 digit widths, which depends on
            // the font's letters being narrower than its digits on average. contentsRect leaves
            // out frame and margins, where no text is drawn.
            EXPECT_GE(label->contentsRect().width(), metrics.horizontalAdvance(label->text()))
                << label->text().toStdString();
            EXPECT_LE(label->x() + label->width(), row->width());
        }
        click(form, "Quit");
    });
    EXPECT_TRUE(run().quitted);
}

// Values read from a file are shown as parsed numbers, not as the text of the file: "vppi: 80.50 "
// gives 80.5 and "fw:2e2" gives 200.0. A margin of 5 from the file therefore shows as "5.0",
// although the built-in default shows as "5". Keys the file lacks keep their first value: lpic
// stays empty and the alignment stays External.
TEST_F(JobFormTest, FileValuesShowAsTheirShortestDecimalText) {
    const std::string job = write_job(tmp, "job.txt",
                                      {"hppi:960", "vppi: 80.50 ", "marginh:5", "fw:2e2",
                                       "Images format:tif", "Sequence direction:RL"});
    dialogs.open(job);
    driver->on_form([](QWidget* form) {
        EXPECT_EQ(entry_text(form, "hppi"), "960.0");
        EXPECT_EQ(entry_text(form, "vppi"), "80.5");
        EXPECT_EQ(entry_text(form, "lpic"), "");
        EXPECT_EQ(entry_text(form, "fw"), "200.0");
        EXPECT_EQ(entry_text(form, "marginh"), "5.0");
        EXPECT_EQ(checked_radios(form),
                  (std::vector<std::string>{"External", "tif", "Right to left"}));
        click(form, "Quit");
    });
    EXPECT_TRUE(run().quitted);
}

// No radio button stands for "bmp", so the format group has nothing checked and two names remain
// in the list. The code from the file must still come through a submit; taking the value from the
// checked button would lose it.
TEST_F(JobFormTest, UnknownCodeSelectsNoButtonAndIsSubmittedUnchanged) {
    const std::string job = write_job(tmp, "job.txt", valid_job_lines("LR", "bmp", "int"));
    dialogs.open(job);
    driver->on_form([](QWidget* form) {
        EXPECT_EQ(checked_radios(form), (std::vector<std::string>{"Internal", "Left to right"}));
        for (const char* format : {"jpg", "png", "tif"}) {
            EXPECT_FALSE(button(form, format)->isChecked()) << format;
        }
        click(form, "Submit");
    });
    const GetJobResult r = run();
    EXPECT_TRUE(r.submitted);
    EXPECT_EQ(value_text(r, "Images format"), "bmp");
    EXPECT_EQ(value_text(r, "Alignment pattern position"), "int");
    // Unchanged from the file: no save prompt, and the opened file is returned.
    EXPECT_EQ(r.jobfile, job);
    EXPECT_TRUE(dialogs.of_kind("question").empty());
}

TEST_F(JobFormTest, SubmittedRecordHoldsTheNineKeysInOrderWithThePickedCodes) {
    const std::string job = write_job(tmp, "job.txt", valid_job_lines());
    // The edits below differ from the file, so the save prompt comes up and needs an answer; false
    // is No.
    dialogs.open(job).question(false);
    driver->on_form([](QWidget* form) {
        click(form, "Right to left");
        click(form, "Edge-centered");
        // The spaces around the number are accepted and do not reach the record, which holds 62.3.
        set_entry(form, "lpic", " 62.3 ");
        click(form, "Submit");
    });
    const GetJobResult r = run();
    ASSERT_TRUE(r.submitted);
    std::vector<std::string> keys;
    std::vector<std::string> values;
    for (const auto& [key, value] : r.user_pars.entries()) {
        keys.push_back(key);
        values.push_back(value.display_text());
    }
    // The buttons were clicked and the entry set in another order than that of the keys. The
    // record follows the order of the fields and then the groups, whatever the user touched first.
    EXPECT_EQ(keys, user_pars_keys(job_fields(), job_buttons()));
    EXPECT_EQ(values, (std::vector<std::string>{"300.0", "100.0", "62.3", "20.0", "10.0", "2.0",
                                                "RL", "png", "ec"}));
    // Changed, answered No: the opened file is still the job file.
    EXPECT_EQ(r.jobfile, job);
}

TEST_F(JobFormTest, CancelAndQuitEndTheFormWithoutValidationOrPrompt) {
    for (const char* pressed : {"Cancel", "Quit"}) {
        SCOPED_TRACE(pressed);
        dialogs.open("");
        driver->on_form([pressed](QWidget* form) {
            // This text would fail the validation on a submit, so the absence of an error box
            // shows that neither button validates.
            set_entry(form, "hppi", "not a number");
            click(form, pressed);
        });
        const GetJobResult r = run();
        EXPECT_FALSE(r.submitted);
        EXPECT_EQ(r.quitted, std::string(pressed) == "Quit");
        EXPECT_TRUE(r.user_pars.empty());
        EXPECT_EQ(r.jobfile, "");
    }
    // The calls are not cleared between the two runs, so these checks cover both of them.
    EXPECT_TRUE(dialogs.of_kind("error").empty());
    EXPECT_TRUE(dialogs.of_kind("question").empty());
}

// A press that arrives in the form's own event run, after the field rows and before the radio
// groups (a click queued while the "Open job file" dialog closed), ends the form like any
// other press; a submitted job carries the codes of the opened file.
TEST_F(JobFormTest, APressInTheFormsOwnEventRunEndsTheForm) {
    // None of the three codes is a default (LR, jpg, ext). If a submit before the radio groups
    // exist returned defaults, the comparison of the values would show it.
    const std::string job = write_job(tmp, "job.txt", valid_job_lines("RL", "tif", "int"));
    for (const std::string pressed : {"Quit", "Cancel", "Submit"}) {
        SCOPED_TRACE(pressed);
        dialogs.calls.clear();
        bool in_event_run = false;
        // The press is queued from within the open dialog's answer, before the form exists, and is
        // carried out in the first event run that follows. in_event_run is captured by reference
        // and outlives run().
        dialogs.open(job, [this, pressed, &in_event_run] {
            driver->later([this, pressed, &in_event_run] {
                QWidget* form = root->findChild<QWidget*>("jobframe");
                ASSERT_NE(form, nullptr);
                EXPECT_EQ(form->findChildren<QWidget*>("field_row").size(), 6);
                // True if no radio button exists yet at the moment of the press. Without this
                // check the test could pass with a press that came after the form was complete.
                in_event_run = form->findChildren<QRadioButton*>().empty();
                click(form, pressed);
            });
        });
        const GetJobResult r = run();
        // The rest of the loop uses the window, so an early press must not have destroyed it.
        ASSERT_FALSE(root.isNull());
        EXPECT_TRUE(in_event_run);
        EXPECT_EQ(root->findChild<QWidget*>("jobframe"), nullptr);
        EXPECT_EQ(r.submitted, pressed == "Submit");
        EXPECT_EQ(r.quitted, pressed == "Quit");
        if (pressed == "Submit") {
            std::vector<std::string> values;
            for (const auto& entry : r.user_pars.entries()) {
                values.push_back(entry.second.display_text());
            }
            EXPECT_EQ(values, (std::vector<std::string>{"300.0", "100.0", "60.0", "20.0", "10.0",
                                                        "2.0", "RL", "tif", "int"}));
            EXPECT_EQ(r.jobfile, job);
        } else {
            EXPECT_TRUE(r.user_pars.empty());
            EXPECT_EQ(r.jobfile, "");
        }
        EXPECT_EQ(dialogs.calls.size(), 1u);  // no box, no prompt
        // The window takes the next form as usual.
        dialogs.open("");
        // A second form in the same window shows that the early end left no state behind that
        // would end or block the next one.
        driver->on_form([](QWidget* form) { click(form, "Quit"); });
        EXPECT_TRUE(run().quitted);
    }
}

TEST_F(JobFormTest, TypedValuesAreLostAfterCancel) {
    // Two answers, one for the open dialog of each run.
    dialogs.open("").open("");
    driver->on_form([](QWidget* form) {
        set_entry(form, "hppi", "720");
        click(form, "Cancel");
    });
    run();
    driver->on_form([](QWidget* form) {
        EXPECT_EQ(entry_text(form, "hppi"), "");
        click(form, "Quit");
    });
    EXPECT_TRUE(run().quitted);
}

TEST_F(JobFormTest, ClosingTheMainWindowEndsTheWaitWithNoFlagSet) {
    dialogs.open("");
    // The window is closed without a button being pressed. The result then looks like that of
    // Cancel, so a caller has to look at the window itself to tell the two apart.
    driver->on_form([this](QWidget*) { root->close(); });
    const GetJobResult r = run();
    EXPECT_FALSE(r.submitted);
    EXPECT_FALSE(r.quitted);
    EXPECT_TRUE(r.user_pars.empty());
    EXPECT_EQ(r.jobfile, "");
    // The window is closed (Qt destroys it when its event loop next gets control), and the
    // form has gone with it.
    EXPECT_FALSE(window_is_open(root.data()));
    // Two states are accepted: the window is already destroyed and the pointer null, or it still
    // exists, hidden and without the form.
    if (root) {
        EXPECT_EQ(root->findChild<QWidget*>("jobframe"), nullptr);
        EXPECT_FALSE(root->isVisible());
    }
}

// Fields are checked in key order and the check stops at the first bad one. In the lpic case hppi
// and vppi have passed and are returned; in the hppi case nothing has. Such a partial record comes
// with submitted false, so a caller must go by the flag and not by whether the record is empty.
TEST_F(JobFormTest, FailedValidationShowsOneJobErrorAndReturnsTheFieldsBeforeIt) {
    struct Case {
        std::string key;
        std::string text;
        std::string message;
        std::vector<std::string> accepted;
    };
    const std::vector<Case> cases = {
        {"hppi", "", kNumericMessage, {}},
        {"hppi", "1,5", kNumericMessage, {}},
        {"lpic", "4.99", "Value of Measured pitch (1/inch) is out of range", {"hppi", "vppi"}},
        {"marginh",
         "-0.001",
         "Value of Margin height (mm) is out of range",
         {"hppi", "vppi", "lpic", "fw", "fh"}},
    };
    const std::string job = write_job(tmp, "job.txt", valid_job_lines());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key + "=" + c.text);
        dialogs.calls.clear();
        dialogs.open(job);
        driver->on_form([&c](QWidget* form) {
            set_entry(form, "vppi", "5");  // also out of range: only the first failure counts
            set_entry(form, c.key, c.text);
            // In the hppi cases vppi stays at 5, a second error that must not be reported. In the
            // others it goes back to 100, since vppi comes before lpic and marginh and would fail
            // first.
            if (c.key != "hppi") {
                set_entry(form, "vppi", "100");
            }
            click(form, "Submit");
        });
        const GetJobResult r = run();
        EXPECT_FALSE(r.submitted);
        EXPECT_FALSE(r.quitted);
        // The opened file is not returned after a failed validation, unlike after a successful
        // submit.
        EXPECT_EQ(r.jobfile, "");
        std::vector<std::string> keys;
        for (const auto& entry : r.user_pars.entries()) {
            keys.push_back(entry.first);
        }
        EXPECT_EQ(keys, c.accepted);
        const auto errors = dialogs.of_kind("error");
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0].title, "Job error");
        EXPECT_EQ(errors[0].message, c.message);
        EXPECT_EQ(errors[0].parent, root.data());
        // The save prompt comes after the validation, so a job that fails it is never offered for
        // saving.
        EXPECT_TRUE(dialogs.of_kind("question").empty());
    }
}

TEST_F(JobFormTest, JobWithoutAFileAlwaysMeetsTheSavePrompt) {
    dialogs.open("").question(false);
    driver->on_form([](QWidget* form) {
        // marginh is left alone on purpose: its default "5" passes the validation and is returned
        // as the number 5.0.
        for (const auto& [key, text] : std::vector<std::pair<std::string, std::string>>{
                 {"hppi", "300"}, {"vppi", "100"}, {"lpic", "60"}, {"fw", "20"}, {"fh", "10"}}) {
            set_entry(form, key, text);
        }
        click(form, "Submit");
    });
    const GetJobResult r = run();
    EXPECT_TRUE(r.submitted);
    // With no opened file and the prompt answered No, there is no path to return.
    EXPECT_EQ(r.jobfile, "");
    EXPECT_EQ(value_text(r, "marginh"), "5.0");
    const auto questions = dialogs.of_kind("question");
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0].title, "Job modified");
    EXPECT_EQ(questions[0].message, "Save job?");
    EXPECT_EQ(questions[0].parent, root.data());
}

TEST_F(JobFormTest, SaveAnsweredYesWritesTheChosenFileWithTxtAdded) {
    std::filesystem::create_directories(tmp.path() / "jobs");
    const std::string job = write_job(tmp, "job.txt", valid_job_lines());
    // The name has no extension, so the returned path shows that ".txt" was added, and that the
    // path given back is the one really written.
    const std::string chosen = (tmp.path() / "jobs" / "saved").string();
    dialogs.open(job).question(true).save(chosen);
    driver->on_form([](QWidget* form) {
        set_entry(form, "hppi", " 960 ");
        click(form, "Submit");
    });
    const GetJobResult r = run();
    EXPECT_TRUE(r.submitted);
    EXPECT_EQ(r.jobfile, chosen + ".txt");
    // The file gets the normalised values, not the typed text: " 960 " is written as 960.0. The
    // groups are written as codes such as LR, not as the labels of their buttons.
    EXPECT_EQ(file_lines(chosen + ".txt"),
              (std::vector<std::string>{"hppi:960.0", "vppi:100.0", "lpic:60.0", "fw:20.0",
                                        "fh:10.0", "marginh:2.0", "Sequence direction:LR",
                                        "Images format:png", "Alignment pattern position:ext"}));
    const auto saves = dialogs.of_kind("save");
    ASSERT_EQ(saves.size(), 1u);
    EXPECT_EQ(saves[0].title, "Save job file");
    // It starts where the open dialog started, not in the opened file's folder.
    EXPECT_EQ(saves[0].initialdir, job_pars.initialdir);
    ASSERT_EQ(saves[0].filetypes.size(), 1u);
    EXPECT_EQ(saves[0].filetypes[0].label, "text files");
    EXPECT_EQ(saves[0].filetypes[0].pattern, ".txt");
    EXPECT_EQ(saves[0].defaultextension, ".txt");
    EXPECT_EQ(saves[0].parent, root.data());
}

TEST_F(JobFormTest, SaveDialogCancelledReturnsNoJobFileEvenWhenOneWasOpened) {
    const std::string job = write_job(tmp, "job.txt", valid_job_lines());
    const std::string before = read_file(job);
    dialogs.open(job).question(true).save("");
    driver->on_form([](QWidget* form) {
        set_entry(form, "fw", "25");
        click(form, "Submit");
    });
    const GetJobResult r = run();
    EXPECT_TRUE(r.submitted);
    // Differs from answering No, which keeps the opened file as the job file. Here the changed job
    // was meant to be saved and was not, so the old path would name a file with other values; the
    // job is submitted all the same.
    EXPECT_EQ(r.jobfile, "");
    EXPECT_EQ(read_file(job), before);
}

TEST_F(JobFormTest, UnwritableJobFileIsReportedAndTheSaveDialogComesAgain) {
    // The folder is never created, so opening the file for writing fails.
    const std::string missing = (tmp.path() / "no such folder" / "job.txt").string();
    const std::string good = tmp.file("good.txt");
    // One answer to the question but two save dialogs: after the failed write the user is asked
    // for another file, not whether to save. The second name already ends in .txt and is returned
    // as it is.
    dialogs.open("").question(true).save(missing).save(good);
    driver->on_form([](QWidget* form) {
        for (const char* key : {"hppi", "vppi", "lpic", "fw", "fh"}) {
            set_entry(form, key, "100");
        }
        click(form, "Submit");
    });
    const GetJobResult r = run();
    EXPECT_TRUE(r.submitted);
    EXPECT_EQ(r.jobfile, good);
    EXPECT_EQ(file_lines(good).size(), 9u);
    const auto errors = dialogs.of_kind("error");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].title, "Error");
    EXPECT_NE(errors[0].message.find("job.txt"), std::string::npos) << errors[0].message;
    EXPECT_EQ(dialogs.of_kind("save").size(), 2u);
}

TEST_F(JobFormTest, JobFileWithABadNumberIsReportedAndTheOpenDialogComesAgain) {
    const std::string bad = write_job(tmp, "bad.txt", {"vppi:80", "hppi:abc"});
    dialogs.open(bad).open("");
    driver->on_form([](QWidget* form) {
        EXPECT_EQ(entry_text(form, "hppi"), "");
        // vppi was valid in the bad file and is still empty here: nothing of a file that fails to
        // load gets into the form.
        EXPECT_EQ(entry_text(form, "vppi"), "");
        click(form, "Quit");
    });
    const GetJobResult r = run();
    EXPECT_TRUE(r.quitted);
    const auto errors = dialogs.of_kind("error");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].title, "Job error");
    EXPECT_NE(errors[0].message.find("bad.txt"), std::string::npos) << errors[0].message;
    EXPECT_NE(errors[0].message.find("line 2"), std::string::npos) << errors[0].message;
    EXPECT_NE(errors[0].message.find("hppi"), std::string::npos) << errors[0].message;
    const auto opens = dialogs.of_kind("open");
    ASSERT_EQ(opens.size(), 2u);
    EXPECT_EQ(opens[1].title, "Open job file");
    // The box comes between the two dialogs.
    EXPECT_EQ(dialogs.calls[1].kind, "error");
}

}  // namespace
}  // namespace trelmo::test
