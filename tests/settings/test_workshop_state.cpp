// The workshop's state file: what is saved is read back, a missing file is an empty state,
// a file that cannot be read is a clear error, and it is a file of its own.
#include <gtest/gtest.h>

#include <filesystem>

#include "base/error.h"
#include "settings/workshop_state.h"
#include "support/test_support.h"

namespace trelmo {
namespace {

// Neither "data" nor "Trelmo" exists at first, so the save has to make both levels. The state must
// come back equal in order too, with the second mark kept in the value and the empty value kept as
// an entry.
TEST(WorkshopState, SavedEntriesAreReadBackAndTheFolderIsMade) {
    test::TempDir dir;
    const std::filesystem::path file = workshop_state_file_in(dir.path() / "data" / "Trelmo");
    EXPECT_EQ(file.filename(), "Trelmo_workshop.txt");
    EXPECT_TRUE(read_workshop_state(file).empty());  // no file yet

    const WorkshopState saved = {{"step", "preview"},
                                 {"preview print folder", "/srv/prints/with space?and mark"},
                                 {"pitch-test job folder", ""}};
    save_workshop_state(file, saved);
    EXPECT_EQ(read_workshop_state(file), saved);
    // The state file must be alone in its folder, so a save may leave no helper file behind.
    EXPECT_EQ(test::names_in(file.parent_path()), std::vector<std::string>{"Trelmo_workshop.txt"});
    EXPECT_EQ(state_value(saved, "step"), "preview");
    // The fallback is given for a name the state does not hold.
    EXPECT_EQ(state_value(saved, "views folder", "fallback"), "fallback");
}

TEST(WorkshopState, OtherLinesAndLineEndsInValuesAreLeftOut) {
    test::TempDir dir;
    const std::string file = dir.file("state.txt");
    test::write_file(file, "step?views\r\nno mark here\n?no name\npreview job folder?/a\n");
    // The CR of the first line belongs to its line end and not to the value "views". The entries
    // come in the order of their lines.
    EXPECT_EQ(read_workshop_state(file),
              (WorkshopState{{"step", "views"}, {"preview job folder", "/a"}}));

    // The whole entry is left out: written as it stands, it would become the lines "bad?two" and
    // "lines", and read back as a shortened value.
    save_workshop_state(file, {{"step", "pitch-test"}, {"bad", "two\nlines"}});
    EXPECT_EQ(read_workshop_state(file), (WorkshopState{{"step", "pitch-test"}}));
}

TEST(WorkshopState, AFileThatCannotBeReadOrWrittenIsAClearError) {
    test::TempDir dir;
    // A folder in the file's place makes both reading and writing fail, and does so for root as
    // well, so no ordinary user is needed here.
    std::filesystem::create_directory(dir.path() / "state.txt");
    const std::string read = test::error_of([&] { read_workshop_state(dir.file("state.txt")); });
    EXPECT_NE(read.find("state.txt"), std::string::npos) << read;
    EXPECT_NE(read.find("Is a directory"), std::string::npos) << read;
    const std::string written = test::error_of([&] {
        save_workshop_state(dir.file("state.txt"), {{"step", "views"}});
    });
    EXPECT_NE(written.find("state.txt"), std::string::npos) << written;
}

}  // namespace
}  // namespace trelmo
