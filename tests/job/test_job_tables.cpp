// The job tables as the form and the job file see them: keys, labels, defaults, bounds,
// groups and codes, in their order.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "job/job_tables.h"

namespace trelmo {
namespace {

TEST(JobTables, FieldsInFormOrderWithLabelsDefaultsAndBounds) {
    struct Row {
        const char* key;
        const char* label;
        const char* shown_default;
        double minimum;
    };
    // Row i is checked against field i, so the order of the rows is tested as well. The type and
    // the maximum are the same for all six and are checked in the loop instead.
    const Row rows[] = {
        {"hppi", "Horizontal printing density (pixels/inch)", "", 100},
        {"vppi", "Vertical printing density (pixels/inch)", "", 20},
        {"lpic", "Measured pitch (1/inch)", "", 5},
        {"fw", "Picture width (mm)", "", 10},
        {"fh", "Picture height (mm)", "", 5},
        {"marginh", "Margin height (mm)", "5", -1e-10},
    };
    const Fields& fields = job_fields();
    // This has to stop the test on a mismatch, because the loop runs over the fields and would
    // read past the end of rows if there were more of them.
    ASSERT_EQ(fields.size(), std::size(rows));
    for (std::size_t i = 0; i < fields.size(); ++i) {
        EXPECT_EQ(fields[i].key, rows[i].key);
        EXPECT_EQ(fields[i].label, rows[i].label);
        // The comparison uses the text the form shows, so an empty default appears as "" and the
        // whole number 5 as "5", not "5.0".
        EXPECT_EQ(fields[i].default_value.display_text(), rows[i].shown_default) << rows[i].key;
        EXPECT_EQ(fields[i].type, "float");
        // The bounds are compared exactly, without a tolerance. The margin's minimum lies just
        // under zero, so an entry of 0 is above it.
        EXPECT_EQ(fields[i].minimum, rows[i].minimum) << rows[i].key;
        EXPECT_EQ(fields[i].maximum, std::numeric_limits<double>::infinity()) << rows[i].key;
    }
    // The margin's default is the whole number 5, the others are empty text.
    EXPECT_EQ(fields[5].default_value.kind(), JobValue::Kind::Whole);
    // The number alone cannot tell a whole 5 from a real 5.0, so the kind is checked too.
    EXPECT_EQ(fields[5].default_value.number(), 5.0);
    EXPECT_TRUE(fields[0].default_value.is_empty());
}

TEST(JobTables, ButtonGroupsWithTextsCodesAndDefaults) {
    const Buttons& b = job_buttons();
    using Texts = std::vector<std::pair<std::string, std::string>>;
    EXPECT_EQ(b.button_groups, (std::vector<std::string>{"Sequence direction", "Images format",
                                                         "Alignment pattern position"}));
    ASSERT_EQ(b.button_texts.size(), 3u);
    // Each pair is the text beside the button, then the code that goes into the job file: "Left to
    // right" is stored as "LR".
    EXPECT_EQ(b.button_texts[0], (Texts{{"Left to right", "LR"}, {"Right to left", "RL"}}));
    EXPECT_EQ(b.button_texts[1], (Texts{{"jpg", "jpg"}, {"png", "png"}, {"tif", "tif"}}));
    EXPECT_EQ(b.button_texts[2],
              (Texts{{"External", "ext"}, {"Internal", "int"}, {"Edge-centered", "ec"}}));
    // The defaults are codes, not button texts, and stand in the same order as the groups.
    EXPECT_EQ(b.button_def, (std::vector<std::string>{"LR", "jpg", "ext"}));
}

TEST(JobTables, UserParsKeysAreTheFieldsThenTheGroups) {
    // This is also the order of the lines in a written job file.
    EXPECT_EQ(user_pars_keys(job_fields(), job_buttons()),
              (std::vector<std::string>{"hppi", "vppi", "lpic", "fw", "fh", "marginh",
                                        "Sequence direction", "Images format",
                                        "Alignment pattern position"}));
}

}  // namespace
}  // namespace trelmo
