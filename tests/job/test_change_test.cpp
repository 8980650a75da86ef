// The change test between a submitted job and the job that was opened.
#include <gtest/gtest.h>

#include "job/job_test_support.h"
#include "job/job_validation.h"

namespace trelmo {
namespace {

// Checks that job_differs compares two records key by key, numbers by value and texts exactly.
// Each ChangeCase row puts its two values under one key in two otherwise equal example jobs, so
// the verdict hangs on that pair alone, and both argument orders are tried. The later tests vary
// which keys are present and in what order.
struct ChangeCase {
    const char* what;
    const char* key;
    JobValue opened;
    JobValue submitted;
    bool differs;
};

TEST(JobDiffers, ComparesEveryKeyNumbersByValueTextsExactly) {
    const ChangeCase cases[] = {
        {"the same number", "hppi", JobValue::real(960), JobValue::real(960), false},
        {"an opened 5 against a submitted 5.0", "marginh", JobValue::real(5), JobValue::real(5.0),
         false},
        {"the default whole 5 against 5.0", "marginh", JobValue::whole(5), JobValue::real(5.0),
         false},
        {"negative zero against zero", "marginh", JobValue::real(-0.0), JobValue::real(0.0), false},
        {"another number", "lpic", JobValue::real(60), JobValue::real(60.000000000000007), true},
        {"an empty field against a number", "fw", JobValue(), JobValue::real(0), true},
        {"a text against the same number", "fw", JobValue::text("100"), JobValue::real(100), true},
        {"the same code", "Images format", JobValue::text("png"), JobValue::text("png"), false},
        {"a code in other case", "Images format", JobValue::text("PNG"), JobValue::text("png"),
         true},
        {"an empty code against a code", "Sequence direction", JobValue(), JobValue::text("LR"),
         true},
        {"an unknown code against a code", "Images format", JobValue::text("bmp"),
         JobValue::text("jpg"), true},
    };
    for (const ChangeCase& c : cases) {
        JobRecord opened = test::example_job();
        JobRecord submitted = test::example_job();
        opened.set(c.key, c.opened);
        submitted.set(c.key, c.submitted);
        EXPECT_EQ(job_differs(submitted, opened), c.differs) << c.what;
        EXPECT_EQ(job_differs(opened, submitted), c.differs) << c.what << " (swapped)";
    }
}

TEST(JobDiffers, AKeyMissingFromEitherRecordCountsAsADifference) {
    const JobRecord full = test::example_job();
    JobRecord shorter;
    // Copies every entry but fh, which leaves eight of the nine keys with equal values.
    for (const auto& [k, v] : full.entries()) {
        if (k != "fh") {
            shorter.set(k, v);
        }
    }
    EXPECT_TRUE(job_differs(full, shorter));
    // A comparison that walked only the keys of its first argument would find eight equal values
    // here and miss fh, so both orders are needed.
    EXPECT_TRUE(job_differs(shorter, full));
    EXPECT_FALSE(job_differs(JobRecord(), JobRecord()));
}

TEST(JobDiffers, TheOrderOfKeysDoesNotMatter) {
    const JobRecord job = test::example_job();
    JobRecord reversed;
    // A record keeps its entries in the order they were set, so setting them back to front gives
    // the same pairs in reverse.
    for (auto it = job.entries().rbegin(); it != job.entries().rend(); ++it) {
        reversed.set(it->first, it->second);
    }
    EXPECT_FALSE(job_differs(job, reversed));
}

// The five empty fields make the difference; the margin of 5 and the three codes are equal in both
// records.
TEST(JobDiffers, SubmittingWithoutAnOpenedFileAlwaysDiffers) {
    // The default job has empty fields; every submitted job has six numbers.
    EXPECT_TRUE(job_differs(test::example_job(), test::default_job()));
}

}  // namespace
}  // namespace trelmo
