// The failure handler: what it logs, and which failures it shows in an "Error" box.
#include <QPointer>
#include <QWidget>
#include <new>
#include <sstream>

#include "app/app_test_fixture.h"
#include "app/failure_handler.h"
#include "app/log.h"
#include "app/window_closed.h"
#include "base/error.h"
#include "job/job_file.h"

namespace trelmo::test {
namespace {

// std::make_exception_ptr keeps the static type of its argument, so failure(42) holds an int,
// which a handler for std::exception does not catch. That is how a case outside the standard
// exceptions gets built.
template <typename E>
std::exception_ptr failure(E e) {
    return std::make_exception_ptr(std::move(e));
}

class FailureHandlerTest : public AppTest {
  protected:
    void SetUp() override {
        AppTest::SetUp();
        root = new QWidget;
    }
    void TearDown() override {
        // The widget goes before the fixture's own teardown. If it was already destroyed, the
        // QPointer is null and the delete does nothing.
        delete root.data();
        AppTest::TearDown();
    }
    QPointer<QWidget> root;
};

TEST_F(FailureHandlerTest, RequestsToEndAreLoggedButNotShown) {
    std::ostringstream out;
    Log log(out);
    // The window is alive here, so an empty list of calls shows that the type of the failure keeps
    // the box away, not the lack of a parent.
    handle_failure(failure(EndRequest("The memory warning was answered No.")), log, dialogs, root);
    EXPECT_TRUE(dialogs.calls.empty());
    const std::string text = out.str();
    EXPECT_NE(text.find(" - Exception occurred\n"), std::string::npos) << text;
    EXPECT_NE(text.find("The memory warning was answered No."), std::string::npos) << text;
}

TEST_F(FailureHandlerTest, OtherFailuresAreShownOverTheWindowWithTheirMessage) {
    struct Case {
        std::exception_ptr failure;
        std::string shown;
    };
    const std::vector<Case> cases = {
        {failure(Error("seq/2.png: not a JPEG, PNG or TIFF file")),
         "seq/2.png: not a JPEG, PNG or TIFF file"},
        {failure(JobFileError("job.txt, line 3: the value \"6o\" of lpic is not a number")),
         "job.txt, line 3: the value \"6o\" of lpic is not a number"},
        {failure(std::runtime_error("disk full")), "disk full"},
        {failure(std::bad_alloc()), "There is not enough memory to go on with this job."},
        {failure(42), "An unknown failure has ended the program."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        // All cases share one dialogs object; without this the count of 1 below would fail from
        // the second case on.
        dialogs.calls.clear();
        std::ostringstream out;
        Log log(out);
        handle_failure(c.failure, log, dialogs, root);
        ASSERT_EQ(dialogs.calls.size(), 1u);
        EXPECT_EQ(dialogs.calls[0].kind, "error");
        EXPECT_EQ(dialogs.calls[0].title, "Error");
        EXPECT_EQ(dialogs.calls[0].message, c.shown);
        EXPECT_EQ(dialogs.calls[0].parent, root.data());
        EXPECT_NE(out.str().find("Exception occurred\n"), std::string::npos);
    }
}

TEST_F(FailureHandlerTest, NothingIsShownOnceTheWindowIsGone) {
    std::ostringstream out;
    Log log(out);
    handle_failure(failure(WindowClosed()), log, dialogs, nullptr);
    // An Error over a live window gets a box in the test above, so here the null parent is what
    // suppresses it. Both failures still reach the log.
    handle_failure(failure(Error("late failure")), log, dialogs, nullptr);
    EXPECT_TRUE(dialogs.calls.empty());
    EXPECT_NE(out.str().find("The main window was closed."), std::string::npos);
    EXPECT_NE(out.str().find("late failure"), std::string::npos);
}

}  // namespace
}  // namespace trelmo::test
