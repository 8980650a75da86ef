// The folder dialog of the views step, Qt's own, driven by typing into it: a new name typed in
// an existing folder is taken (the folder is made by the views' run), as is an existing folder.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <filesystem>

#include "app/qt_test_app.h"
#include "job_form/job_form_qt_dialogs.h"
#include "support/test_support.h"

namespace trelmo {
namespace {

namespace fs = std::filesystem;

// Types `name` into the file dialog's name entry once it is open, and presses Return.
void type_into_dialog_when_open(const QString& name) {
    QTimer::singleShot(0, [name] {
        QFileDialog* dialog = nullptr;
        ASSERT_TRUE(QTest::qWaitFor([&dialog] {
            dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            return dialog != nullptr && dialog->isVisible();
        }));
        auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(edit, nullptr);
        QTest::qWait(50);  // the dialog lists its folder
        edit->setFocus();
        QTest::keyClicks(edit, name);
        // A refusal comes as a message box of its own: closed, so that the test goes on.
        QTimer::singleShot(300, [] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                box->reject();
            }
        });
        QTest::keyClick(edit, Qt::Key_Return);
        if (dialog->isVisible()) {  // refused: the test fails on the answer, not by hanging
            dialog->reject();
        }
    });
}

TEST(NewFolderDialog, TakesANewNameTypedInAnExistingFolder) {
    test::ensure_qt_app();
    test::TempDir dir;
    fs::create_directories(dir.path() / "old");
    QtDialogBackend dialogs;

    type_into_dialog_when_open(QStringLiteral("views"));
    EXPECT_EQ(
        dialogs.choose_new_folder(nullptr, "Choose the folder for the views", dir.path().string()),
        dir.file("views"));
    EXPECT_FALSE(fs::exists(dir.path() / "views"));  // made by the run, not by the dialog

    type_into_dialog_when_open(QStringLiteral("old"));
    EXPECT_EQ(
        dialogs.choose_new_folder(nullptr, "Choose the folder for the views", dir.path().string()),
        dir.file("old"));
}

}  // namespace
}  // namespace trelmo
