// What the command-line programs share: the value after an option, the usage failure and the
// way a run's failure becomes its exit status and its one line.
#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/cancel_token.h"
#include "base/command_line.h"
#include "base/error.h"

namespace trelmo {
namespace {

TEST(CommandLine, TheValueAfterAnOptionIsTheNextWordUnlessItIsMissingOrEmpty) {
    struct Case {
        std::vector<std::string> args;
        std::size_t at;
        std::optional<std::string> value;
        std::size_t then_at;
    };
    const Case cases[] = {
        {{"--job", "job.txt", "x"}, 0, "job.txt", 1},
        {{"--job", "-q"}, 0, "-q", 1},  // a value may start with '-'
        {{"x", "--job"}, 1, std::nullopt, 1},
        {{"--job", ""}, 0, std::nullopt, 0},
    };
    for (const Case& c : cases) {
        std::size_t i = c.at;
        EXPECT_EQ(option_value(c.args, i), c.value) << c.args[c.at];
        EXPECT_EQ(i, c.then_at) << c.args[c.at];
    }
}

TEST(CommandLine, AUsageFailureSaysWhatAndTheUsageWithStatusTwo) {
    std::ostringstream err;
    EXPECT_EQ(usage_failure("trelmo-x", "unknown option -z", "Usage: trelmo-x FILE", err), 2);
    EXPECT_EQ(err.str(), "trelmo-x: unknown option -z\nUsage: trelmo-x FILE\n");
}

// Each failure a run can end with, as the user sees it: one line and status 1, or nothing more
// when the user was told already or ended it.
TEST(CommandLine, EveryFailureOfARunEndsWithStatusOneAndAtMostOneLine) {
    struct Case {
        const char* what;
        std::function<void()> fail;
        const char* line;
    };
    const Case cases[] = {
        {"an Error", [] { throw Error("Cannot read \"a.png\"."); },
         "trelmo-x: Cannot read \"a.png\".\n"},
        {"out of memory", [] { throw std::bad_alloc(); },
         "trelmo-x: not enough memory for these views\n"},
        {"a standard exception", [] { throw std::length_error("vector too long"); },
         "trelmo-x: vector too long\n"},
        {"something else", [] { throw 42; }, "trelmo-x: an unknown failure\n"},
        {"an end request", [] { throw EndRequest("told in a box"); }, ""},
        {"a cancel", [] { throw Cancelled(); }, ""},
    };
    for (const Case& c : cases) {
        std::ostringstream err;
        int status = -1;
        try {
            c.fail();
        } catch (...) {
            status = failure_status("trelmo-x", "these views", err);
        }
        EXPECT_EQ(status, 1) << c.what;
        EXPECT_EQ(err.str(), c.line) << c.what;
    }
}

}  // namespace
}  // namespace trelmo
