// The one reader and writer of "name?value" lines: what a line names, what is passed over,
// the round trip of values with marks and spaces, and the line ends of each file.
#include <gtest/gtest.h>

#include <filesystem>

#include "settings/name_value_file.h"
#include "settings/paths.h"
#include "settings/workshop_state.h"
#include "support/test_support.h"

namespace trelmo {
namespace {

TEST(NameValueFile, EachLineNamesItsValue) {
    test::TempDir dir;
    const std::string file = dir.file("state.txt");
    test::write_file(file,
                     " jobpath ?/jobs? ignored\r\n"  // name trimmed, the value as it stands
                     "no mark here\n"                // passed over
                     "?no name\n"                    // passed over
                     "view entry?  two spaces, a ? and more\r"
                     "empty?\n"
                     "last?no line end");
    const NameValues expected = {{"jobpath", "/jobs? ignored"},
                                 {"view entry", "  two spaces, a ? and more"},
                                 {"empty", ""},
                                 {"last", "no line end"}};
    EXPECT_EQ(read_name_values(file), expected);
    EXPECT_TRUE(read_name_values(dir.file("missing.txt")).empty());
}

TEST(NameValueFile, WhatIsWrittenIsReadBackAndLineEndsInValuesAreLeftOut) {
    test::TempDir dir;
    const std::string file = dir.file("state.txt");
    const NameValues entries = {{"a", " spaced ?marked "}, {"b", ""}, {"c", "two\nlines"}};
    write_name_values(file, entries, LineEnd::CRLF);
    EXPECT_EQ(test::read_file(file), "a? spaced ?marked \r\nb?\r\n");
    EXPECT_EQ(read_name_values(file), (NameValues{entries[0], entries[1]}));
}

TEST(NameValueFile, BothStateFilesKeepTheirOwnMeaningOfAValue) {
    test::TempDir dir;
    const std::string text = "jobpath?  /srv/jobs  ?old\noutpath?/srv/out\n";
    test::write_file(dir.file("Trelmo_paths.txt"), text);
    test::write_file(dir.file("Trelmo_workshop.txt"), text);
    // The remembered folders: up to a second "?", trimmed; the workshop: the value whole.
    const Paths paths = openpaths(default_paths(), dir.path() / "Trelmo_paths.txt");
    EXPECT_EQ(path_of(paths, "jobpath"), "/srv/jobs");
    EXPECT_EQ(state_value(read_workshop_state(dir.path() / "Trelmo_workshop.txt"), "jobpath"),
              "  /srv/jobs  ?old");
    // Both unreadable the same way.
    std::filesystem::create_directory(dir.path() / "folder.txt");
    const std::string a = test::error_of([&] { read_workshop_state(dir.path() / "folder.txt"); });
    const std::string b =
        test::error_of([&] { openpaths(default_paths(), dir.path() / "folder.txt"); });
    EXPECT_EQ(a, b);
    EXPECT_NE(a.find("Is a directory"), std::string::npos) << a;
}

}  // namespace
}  // namespace trelmo
