// The shared fixture of the app tests: the QApplication, a temporary folder, the scripted
// dialogs and the GUI driver, created fresh for every test.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/gui_driver.h"
#include "app/qt_test_app.h"
#include "app/scripted_dialogs.h"
#include "support/test_support.h"

namespace trelmo::test {

class AppTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { ensure_qt_app(); }
    void SetUp() override { driver = std::make_unique<GuiDriver>(); }
    void TearDown() override {
        EXPECT_TRUE(dialogs.script_done()) << "scripted dialogs were never shown";
        driver.reset();
    }

    TempDir tmp;
    ScriptedDialogs dialogs;
    std::unique_ptr<GuiDriver> driver;
};

// The lines of a file, without their line ends.
std::vector<std::string> file_lines(const std::string& path);

// A job file with the given lines, one per line, in `dir`.
std::string write_job(const TempDir& dir, const std::string& name,
                      const std::vector<std::string>& lines);

// A complete, valid job: hppi 300, vppi 100, lpic 60, fw 20, fh 10, marginh 2, then the
// three codes given.
std::vector<std::string> valid_job_lines(const std::string& direction = "LR",
                                         const std::string& format = "png",
                                         const std::string& tpos = "ext");

}  // namespace trelmo::test
