// Direction indicator files against the job's direction: which questions, which answer.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "seq2print/sequence/chkdir.h"
#include "support/test_support.h"

namespace trelmo {
namespace {

// Runs chkdir on temporary folders holding LR.txt, RL.txt, both or neither, with a scripted prompt
// giving the answers, and compares the returned direction and the recorded questions. A table
// drives the indicator files and job directions; two further tests cover folders that carry the
// indicator names and a path that does not exist. Every table row gets its own folder and prompt,
// so no file or answer carries over.
const char* const kFirst =
    "You have specified right-to-left direction in the job form, but the sequence contains a "
    "direction indicator left-to-right. Do you want to switch the direction to left-to-right?";
const char* const kSecond =
    "You have specified left-to-right direction in the job form, but the sequence contains a "
    "direction indicator right-to-left. Do you want to switch the direction to right-to-left?";

TEST(Chkdir, QuestionsAndResultsForEveryIndicatorCombination) {
    struct Case {
        bool lr, rl;
        std::string dir;
        std::vector<bool> answers;
        std::vector<std::string> asked;  // the messages, in order
        std::string result;
    };
    // With both files present and "RL" in the job, a yes to the first question gives "LR", which
    // RL.txt then contradicts, so a second question follows: answers {true, true} end back at
    // "RL", {true, false} at "LR". Starting from "LR", the second question alone is asked.
    const std::vector<Case> cases = {
        {false, false, "LR", {}, {}, "LR"},
        {false, false, "RL", {}, {}, "RL"},
        {true, false, "LR", {}, {}, "LR"},
        {true, false, "RL", {true}, {kFirst}, "LR"},
        {true, false, "RL", {false}, {kFirst}, "RL"},
        {false, true, "RL", {}, {}, "RL"},
        {false, true, "LR", {true}, {kSecond}, "RL"},
        {false, true, "LR", {false}, {kSecond}, "LR"},
        {true, true, "LR", {true}, {kSecond}, "RL"},
        {true, true, "LR", {false}, {kSecond}, "LR"},
        {true, true, "RL", {false}, {kFirst}, "RL"},
        {true, true, "RL", {true, false}, {kFirst, kSecond}, "LR"},
        {true, true, "RL", {true, true}, {kFirst, kSecond}, "RL"},
        {true, true, "XY", {}, {}, "XY"},
        {true, false, "", {}, {}, ""},
        {false, true, "lr", {}, {}, "lr"},
    };
    for (const Case& c : cases) {
        test::TempDir dir;
        if (c.lr)
            test::write_file(dir.file("LR.txt"), "");
        // One indicator is empty and the other has text, so the result must depend on the file
        // being there, not on its content.
        if (c.rl)
            test::write_file(dir.file("RL.txt"), "anything");
        test::ScriptedPrompt prompt;
        prompt.answers.assign(c.answers.begin(), c.answers.end());
        const std::string got = chkdir(dir.path().string(), c.dir, prompt);
        EXPECT_EQ(got, c.result) << c.lr << c.rl << " " << c.dir;
        // Fatal on a mismatch, because the loop below indexes the recorded questions by the
        // expected count.
        ASSERT_EQ(prompt.questions.size(), c.asked.size()) << c.lr << c.rl << " " << c.dir;
        for (std::size_t i = 0; i < c.asked.size(); ++i) {
            EXPECT_EQ(prompt.questions[i].first, "Warning");
            EXPECT_EQ(prompt.questions[i].second, c.asked[i]);
        }
        EXPECT_TRUE(prompt.answers.empty());
        EXPECT_TRUE(prompt.errors.empty());
    }
}

TEST(Chkdir, FoldersNamedLikeIndicatorsDoNotCount) {
    test::TempDir dir;
    std::filesystem::create_directory(dir.path() / "LR.txt");
    std::filesystem::create_directory(dir.path() / "RL.txt");
    test::ScriptedPrompt prompt;
    EXPECT_EQ(chkdir(dir.path().string(), "RL", prompt), "RL");
    EXPECT_EQ(chkdir(dir.path().string(), "LR", prompt), "LR");
    EXPECT_TRUE(prompt.questions.empty());
}

TEST(Chkdir, AMissingFolderAsksNothing) {
    test::ScriptedPrompt prompt;
    EXPECT_EQ(chkdir("/nonexistent/trelmo/folder", "RL", prompt), "RL");
    EXPECT_TRUE(prompt.questions.empty());
}

}  // namespace
}  // namespace trelmo
