// Job values: how they compare and how a form entry shows them; records keep their order.
#include <gtest/gtest.h>

#include "base/error.h"
#include "job/job_value.h"

namespace trelmo {
namespace {

TEST(JobValue, NumbersCompareByValueTextsExactly) {
    EXPECT_EQ(JobValue::whole(5), JobValue::real(5.0));
    EXPECT_EQ(JobValue::real(-0.0), JobValue::real(0.0));
    // The right side is the next double above 5, so equality has no tolerance.
    EXPECT_FALSE(JobValue::real(5.0) == JobValue::real(5.000000000000001));
    EXPECT_EQ(JobValue::text("LR"), JobValue::text("LR"));
    EXPECT_FALSE(JobValue::text("LR") == JobValue::text("lr"));
    // A text is not converted to a number, even when it reads like one.
    EXPECT_FALSE(JobValue::text("5") == JobValue::real(5));
    // Zero is a value and differs from an empty entry, whichever side it is on.
    EXPECT_FALSE(JobValue::real(0) == JobValue());
    EXPECT_FALSE(JobValue() == JobValue::whole(0));
    EXPECT_EQ(JobValue(), JobValue());
    // An empty text and a default-made value are the same thing, so either can stand for an entry
    // left blank.
    EXPECT_EQ(JobValue::text(""), JobValue());
    EXPECT_TRUE(JobValue::text("").is_empty());
}

TEST(JobValue, DisplayTextOfEachKind) {
    EXPECT_EQ(JobValue().display_text(), "");
    EXPECT_EQ(JobValue::whole(5).display_text(), "5");
    // A real shows ".0" where a whole does not, although the two compare equal.
    EXPECT_EQ(JobValue::real(5).display_text(), "5.0");
    EXPECT_EQ(JobValue::real(960).display_text(), "960.0");
    EXPECT_EQ(JobValue::real(1e-5).display_text(), "1e-05");
    EXPECT_EQ(JobValue::text("ext").display_text(), "ext");
}

TEST(JobRecord, SetReplacesInPlaceAndAppendsNewKeys) {
    JobRecord r;
    r.set("a", JobValue::real(1));
    r.set("b", JobValue::text("x"));
    r.set("a", JobValue::real(2));
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r.entries()[0].first, "a");
    // The key "a" has its new value but still stands first.
    EXPECT_EQ(r.at("a"), JobValue::real(2));
    EXPECT_EQ(r.entries()[1].first, "b");
    // For a missing key, find returns null while at throws.
    EXPECT_EQ(r.find("c"), nullptr);
    EXPECT_THROW(r.at("c"), Error);
}

}  // namespace
}  // namespace trelmo
