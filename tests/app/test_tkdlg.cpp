// The dialog dispatcher: which dialog each record shows, with what, and the default
// extension of the save dialog.
#include <gtest/gtest.h>

#include "app/app_test_fixture.h"
#include "job_form/job_form_dialogs.h"
#include "job_form/job_form_qt_dialogs.h"

namespace trelmo::test {
namespace {

// An extension already typed is kept whatever it is and in whatever case, so ".png" and ".TIFF"
// both stay although the default is ".tif".
TEST(DefaultExtension, IsAddedOnlyToANameWithoutExtension) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"print", "print.tif"},
        {"/out/print", "/out/print.tif"},
        {"/out/print.tif", "/out/print.tif"},
        {"/out/print.TIFF", "/out/print.TIFF"},
        {"/out/print.png", "/out/print.png"},
        {"/out/v1.2/print", "/out/v1.2/print.tif"},  // a dot in a folder is not an extension
        {"", ""},                                    // cancelled stays cancelled
    };
    for (const auto& [typed, expected] : cases) {
        EXPECT_EQ(with_default_extension(typed, ".tif"), expected) << typed;
    }
    // With an empty default there is nothing to append, so the bare name comes back unchanged.
    EXPECT_EQ(with_default_extension("print", ""), "print");
}

TEST(QtNameFilter, NamesEachTypeWithItsPattern) {
    EXPECT_EQ(qt_name_filter({{"text files", ".txt"}}), "text files (*.txt)");
    // An entry that starts with a dot gets a star in front, so ".tif" becomes "*.tif", while "*"
    // is used as it stands. Entries are joined by ";;", the separator Qt expects between name
    // filters.
    EXPECT_EQ(qt_name_filter({{"tif files", ".tif"}, {"all", "*"}}), "tif files (*.tif);;all (*)");
    EXPECT_EQ(qt_name_filter({}), "");
}

class TkdlgTest : public AppTest {};

TEST_F(TkdlgTest, DispatchesOnTheRecordsKindWithItsFields) {
    DialogRecord dlg;
    dlg.title = "Open job file";
    dlg.initialdir = "/jobs";
    dlg.filetypes = {{"text files", ".txt"}};
    dlg.defaultextension = ".txt";
    dlg.message = "Save job?";

    // The answers are scripted before the calls below; the two questions are answered in the order
    // queued, yes and then no.
    dialogs.open("/jobs/a").save("/jobs/b").folder("/seq").question(true).question(false);
    dlg.name = DialogKind::OpenFile;
    EXPECT_EQ(tkdlg(dlg, nullptr, dialogs).path, "/jobs/a");  // no extension added on open
    dlg.name = DialogKind::SaveFile;
    // The scripted answer is "/jobs/b"; the record's default extension makes it "/jobs/b.txt".
    EXPECT_EQ(tkdlg(dlg, nullptr, dialogs).path, "/jobs/b.txt");
    dlg.name = DialogKind::ChooseFolder;
    EXPECT_EQ(tkdlg(dlg, nullptr, dialogs).path, "/seq");
    dlg.name = DialogKind::YesNo;
    EXPECT_TRUE(tkdlg(dlg, nullptr, dialogs).yes);
    EXPECT_FALSE(tkdlg(dlg, nullptr, dialogs).yes);

    // Stops the test here on a wrong count, since the indexes below rely on it: 0 is open, 1 save,
    // 2 folder, 3 and 4 the questions.
    ASSERT_EQ(dialogs.calls.size(), 5u);
    EXPECT_EQ(dialogs.calls[0].initialdir, "/jobs");
    EXPECT_EQ(dialogs.calls[1].defaultextension, ".txt");
    EXPECT_EQ(dialogs.calls[2].initialdir, "/jobs");
    EXPECT_EQ(dialogs.calls[3].message, "Save job?");
    for (const DialogCall& call : dialogs.calls) {
        EXPECT_EQ(call.title, "Open job file");
    }
}

}  // namespace
}  // namespace trelmo::test
