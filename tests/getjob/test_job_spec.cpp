// Converting a submitted job to the engine's job.
#include <gtest/gtest.h>

#include "dialogs/getjob/job_spec.h"
#include "getjob/job_test_support.h"
#include "seq2print/error.h"

namespace trelmo {
namespace {

// Checks that to_job_spec builds a JobSpec by looking up each record entry under its key. The six
// measures must be stored as numbers, otherwise Error is thrown, while direction, image format and
// pattern position are handed on as they are. The tests alter single entries of the example job,
// which converts without error.
TEST(ToJobSpec, TakesEveryValueByKey) {
    JobRecord job = test::example_job();
    job.set("lpic", JobValue::real(62.3));
    job.set("Sequence direction", JobValue::text("RL"));
    job.set("Alignment pattern position", JobValue::text("ec"));
    const JobSpec s = to_job_spec(job);
    EXPECT_EQ(s.hppi, 960.0);
    EXPECT_EQ(s.vppi, 80.0);
    EXPECT_EQ(s.lpic, 62.3);
    EXPECT_EQ(s.fw, 100.0);
    EXPECT_EQ(s.fh, 50.0);
    EXPECT_EQ(s.marginh, 5.0);
    EXPECT_EQ(s.direction, "RL");
    EXPECT_EQ(s.imformat, "jpg");
    EXPECT_EQ(s.tpos, "ec");
}

TEST(ToJobSpec, ANumericKeyWithoutANumberIsAnError) {
    JobRecord job = test::example_job();
    job.set("fh", JobValue());
    EXPECT_THROW(to_job_spec(job), Error);
    // A text is refused even if it reads as a number, so entries must have been turned into
    // numbers before this step.
    job.set("fh", JobValue::text("50"));
    EXPECT_THROW(to_job_spec(job), Error);
    EXPECT_THROW(to_job_spec(test::default_job()), Error);
    // With no keys at all the conversion throws as well; a missing number is never replaced by a
    // default.
    JobRecord missing;
    EXPECT_THROW(to_job_spec(missing), Error);
}

TEST(ToJobSpec, AnUnknownOrEmptyCodeIsPassedOn) {
    // Codes are not checked here: the engine decides what an unknown image format means.
    JobRecord job = test::example_job();
    job.set("Images format", JobValue::text("bmp"));
    // Only numbers are required: an empty code becomes an empty string.
    job.set("Sequence direction", JobValue());
    const JobSpec s = to_job_spec(job);
    EXPECT_EQ(s.imformat, "bmp");
    EXPECT_EQ(s.direction, "");
}

}  // namespace
}  // namespace trelmo
