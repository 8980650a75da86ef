// The entry validation: numbers within inclusive bounds, the two messages, and the stop at
// the first failing field.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/error.h"
#include "job/job_test_support.h"
#include "job/job_validation.h"

namespace trelmo {
namespace {

// Valid entries for every field, with some replaced (by field index).
std::vector<std::string> entries_with(const std::vector<std::pair<int, std::string>>& changes) {
    // The entries stand in the order of job_fields() and hold the numbers of the example job, so
    // an unchanged list passes and its result can be compared with example_job().
    std::vector<std::string> e = {"960", "80", "60", "100", "50", "5"};
    for (const auto& [i, text] : changes) {
        // The index is not checked, so it must lie between 0 and 5.
        e[static_cast<std::size_t>(i)] = text;
    }
    return e;
}

// These index both job_fields() and the entry list, so they must follow the table if its fields
// are reordered.
constexpr int kHppi = 0;
constexpr int kVppi = 1;
constexpr int kFw = 3;
constexpr int kMarginh = 5;

// The accepted count equals the index of the first failing field, because checking stops there: a
// bad kFw leaves hppi, vppi and lpic, so 3.
struct FailCase {
    std::vector<std::pair<int, std::string>> changes;
    std::string message;
    std::size_t accepted;  // fields accepted before the failure
};

TEST(ValidateEntries, FailuresGiveTheFirstMessageAndTheFieldsBeforeIt) {
    // This message names no field, so only the accepted count shows which entry was refused.
    const std::string numeric = "Enter numeric values in numeric fields";
    const std::vector<FailCase> cases = {
        {{{kHppi, "99.9"}},
         "Value of Horizontal printing density (pixels/inch) is out of range",
         0},
        {{{kMarginh, "-0.001"}}, "Value of Margin height (mm) is out of range", 5},
        {{{kFw, "9.999"}}, "Value of Picture width (mm) is out of range", 3},
        {{{kVppi, "-80"}}, "Value of Vertical printing density (pixels/inch) is out of range", 1},
        {{{kHppi, ""}, {kVppi, "1"}}, numeric, 0},
        {{{kVppi, "1"}, {kFw, ""}},
         "Value of Vertical printing density (pixels/inch) is out of range",
         1},
        {{{kHppi, " "}}, numeric, 0},
        {{{kHppi, "1,5"}}, numeric, 0},
        {{{kHppi, "inf"}}, numeric, 0},
        {{{kHppi, "-inf"}}, numeric, 0},
        {{{kHppi, "nan"}}, numeric, 0},
        {{{kHppi, "1e400"}}, numeric, 0},
        {{{kVppi, "80 dpi"}}, numeric, 1},
        {{{kMarginh, "5mm"}}, numeric, 5},
    };
    for (const FailCase& c : cases) {
        const ValidationResult r = validate_entries(job_fields(), entries_with(c.changes));
        EXPECT_FALSE(r.ok) << c.message;
        EXPECT_EQ(r.message, c.message);
        // The loop below reads that many entries by index, so a wrong size has to end the test
        // here.
        ASSERT_EQ(r.accepted.size(), c.accepted) << c.message;
        for (std::size_t i = 0; i < c.accepted; ++i) {
            EXPECT_EQ(r.accepted.entries()[i].first, job_fields()[i].key);
            EXPECT_TRUE(r.accepted.entries()[i].second.is_number());
        }
    }
}

struct PassCase {
    int field;
    std::string text;
    double value;
};

// The margin takes -1e-10 here but refuses -0.001 above, so its lower limit lies a little below
// zero.
TEST(ValidateEntries, AcceptedNumbersAtTheBoundsAndWithWhiteSpace) {
    const std::vector<PassCase> cases = {
        {kHppi, "100", 100.0},  {kHppi, " 300 ", 300.0},      {kHppi, "\t300\n", 300.0},
        {kHppi, "1e3", 1000.0}, {kHppi, "1e300", 1e300},      {kVppi, "20", 20.0},
        {kMarginh, "0", 0.0},   {kMarginh, "-1e-10", -1e-10}, {kMarginh, "-0", -0.0},
        {kMarginh, "5", 5.0},   {kFw, "10.", 10.0},           {kFw, "+.1e2", 10.0},
    };
    for (const PassCase& c : cases) {
        const ValidationResult r =
            validate_entries(job_fields(), entries_with({{c.field, c.text}}));
        ASSERT_TRUE(r.ok) << '"' << c.text << "\": " << r.message;
        // A success holds all six fields in table order, so the field index also finds the
        // accepted entry.
        const JobValue& v = r.accepted.entries()[static_cast<std::size_t>(c.field)].second;
        // Even "100", written without a decimal point, gives a Real, unlike the default margin,
        // which is a Whole.
        EXPECT_EQ(v.kind(), JobValue::Kind::Real) << c.text;
        EXPECT_EQ(v.number(), c.value) << c.text;
    }
}

TEST(ValidateEntries, ASuccessHoldsTheSixFieldsInTableOrder) {
    const ValidationResult r = validate_entries(job_fields(), entries_with({}));
    ASSERT_TRUE(r.ok);
    EXPECT_TRUE(r.message.empty());
    JobRecord expected = test::example_job();
    JobRecord six;
    // The first six entries of the example job are its numbers; the three codes after them are no
    // entry fields and stay out.
    for (std::size_t i = 0; i < 6; ++i) {
        six.set(expected.entries()[i].first, expected.entries()[i].second);
    }
    EXPECT_TRUE(test::same_record(r.accepted, six));
}

TEST(ValidateEntries, TextFieldsTakeTheirEntryUnchecked) {
    // The type is changed in a copy, so the table the other tests use keeps its numeric fw.
    Fields fields = job_fields();
    fields[kFw].type = "text";
    const ValidationResult r = validate_entries(fields, entries_with({{kFw, " wide "}}));
    ASSERT_TRUE(r.ok) << r.message;
    // The blanks around the text stay, whereas a numeric entry such as " 300 " is read without
    // them.
    EXPECT_EQ(r.accepted.at("fw"), JobValue::text(" wide "));
    // An empty text entry is accepted too.
    EXPECT_TRUE(validate_entries(fields, entries_with({{kFw, ""}})).ok);
}

TEST(ValidateEntries, TheEntryCountMustMatchTheFields) {
    // A wrong number of entries throws instead of giving a result with ok false, which is kept for
    // bad values.
    EXPECT_THROW(validate_entries(job_fields(), {"960", "80"}), Error);
}

}  // namespace
}  // namespace trelmo
