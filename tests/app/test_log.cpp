// The log: its time stamps, entry format and destinations.
#include <gtest/gtest.h>

#include <ctime>
#include <sstream>

#include "app/app_test_fixture.h"
#include "app/log.h"
#include "app/log_time.h"
#include "base/error.h"
#include "support/test_support.h"

namespace trelmo::test {
namespace {

// Checks the log from its time stamp up to whole files. The stamp tests format fixed times built
// by make_tm, so they depend on neither the clock nor the time zone. The log tests cannot know
// when an entry was written, so they pass each stamped line through split_log_line and compare the
// message it hands back. make_tm takes the calendar year and a month from 1 to 12 and shifts both
// to the origins of std::tm: 2024 and 3 become 124 and 2.
std::tm make_tm(int year, int month, int day, int hour, int minute, int second) {
    // Zeroed first, so the fields not set here, such as tm_wday and tm_isdst, have a defined
    // value.
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    return t;
}

TEST(LogTime, EveryMonthHasItsEnglishAbbreviation) {
    const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    for (int m = 1; m <= 12; ++m) {
        EXPECT_EQ(format_log_time(make_tm(2024, m, 15, 12, 30, 45)),
                  std::string("15-") + months[m - 1] + "-24 12:30:45");
    }
}

TEST(LogTime, FieldsAreTwoDigitsWithA24HourClock) {
    EXPECT_EQ(format_log_time(make_tm(2005, 3, 5, 0, 0, 0)), "05-Mar-05 00:00:00");
    EXPECT_EQ(format_log_time(make_tm(1999, 12, 31, 23, 59, 9)), "31-Dec-99 23:59:09");
    // The year keeps its last two digits, so 2100 gives 00.
    EXPECT_EQ(format_log_time(make_tm(2100, 1, 1, 7, 8, 9)), "01-Jan-00 07:08:09");
}

TEST(LogLineStamp, OnlyTheStampFormatIsAccepted) {
    std::string message;
    EXPECT_TRUE(split_log_line("05-Mar-24 14:03:09 - hello", message));
    EXPECT_EQ(message, "hello");
    // Each text breaks the stamp in one place: month spelling, one-digit day, four-digit year,
    // fraction of a second, lower-case month, missing dash.
    for (const char* bad :
         {"05-Mär-24 14:03:09 - x", "5-Mar-24 14:03:09 - x", "05-Mar-2024 14:03:09 - x",
          "05-Mar-24 14:03:09.123 - x", "05-mar-24 14:03:09 - x", "05-Mar-24 14:03:09 x"}) {
        EXPECT_FALSE(split_log_line(bad, message)) << bad;
    }
}

TEST(Log, EachEntryIsTheTimeADashAndTheMessage) {
    std::ostringstream out;
    Log log(out);
    log.info("Trelmo version 4.3.1 Launched");
    log.exception("Error: the folder cannot be read\nsecond line");
    std::istringstream lines(out.str());
    std::string line;
    std::string message;
    ASSERT_TRUE(std::getline(lines, line));
    ASSERT_TRUE(split_log_line(line, message)) << line;
    EXPECT_EQ(message, "Trelmo version 4.3.1 Launched");
    ASSERT_TRUE(std::getline(lines, line));
    ASSERT_TRUE(split_log_line(line, message)) << line;
    // An exception entry has this fixed text on its stamped line, whatever the description says.
    EXPECT_EQ(message, "Exception occurred");
    // The description follows on lines of its own.
    ASSERT_TRUE(std::getline(lines, line));
    EXPECT_EQ(line, "Error: the folder cannot be read");
    ASSERT_TRUE(std::getline(lines, line));
    EXPECT_EQ(line, "second line");
    // The two entries make four lines in all, with no blank line after the description.
    EXPECT_FALSE(std::getline(lines, line));
}

TEST(Log, AFileLogStartsEmptyAndHoldsEveryEntryAtOnce) {
    TempDir dir;
    const std::string path = dir.file("Trelmo.log");
    write_file(path, "an old log\nwith two lines\n");
    Log log{std::filesystem::path(path)};
    // Opening the log empties the old file at once, before there is any entry.
    EXPECT_EQ(read_file(path), "");
    log.info("first");
    const std::string text = read_file(path);  // flushed without closing
    std::string message;
    const std::string line = text.substr(0, text.find('\n'));
    ASSERT_TRUE(split_log_line(line, message)) << text;
    EXPECT_EQ(message, "first");
    // Without a line end, the substr above would take the whole text and still pass, so the end is
    // checked by itself.
    EXPECT_EQ(text.back(), '\n');
}

TEST(Log, AFileThatCannotBeCreatedIsAnError) {
    TempDir dir;
    EXPECT_THROW(Log(dir.path() / "missing" / "Trelmo.log"), Error);
}

}  // namespace
}  // namespace trelmo::test
