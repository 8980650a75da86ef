// Converting a submitted job to the engine's job.
#include <gtest/gtest.h>

#include "base/error.h"
#include "job/engine_job.h"
#include "job/job_test_support.h"

namespace trelmo {
namespace {

// Checks that to_engine_job finds values by key, demands a number under the numeric keys and
// copies the codes as they stand. The jobs are mostly the example job with a few keys replaced, so
// the untouched keys show that nothing else moved.
TEST(ToEngineJob, TakesEveryValueByKey) {
    JobRecord job = test::example_job();
    job.set("lpic", JobValue::real(62.3));
    job.set("Sequence direction", JobValue::text("RL"));
    job.set("Alignment pattern position", JobValue::text("ec"));
    const EngineJob s = to_engine_job(job);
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

TEST(ToEngineJob, ANumericKeyWithoutANumberIsAnError) {
    JobRecord job = test::example_job();
    // An empty value is refused first, then the text "50": it reads as a number but is not
    // converted.
    job.set("fh", JobValue());
    EXPECT_THROW(to_engine_job(job), Error);
    job.set("fh", JobValue::text("50"));
    EXPECT_THROW(to_engine_job(job), Error);
    EXPECT_THROW(to_engine_job(test::default_job()), Error);
    JobRecord missing;
    EXPECT_THROW(to_engine_job(missing), Error);
}

TEST(ToEngineJob, AnUnknownOrEmptyCodeIsPassedOn) {
    // Codes are not checked here: the engine decides what an unknown image format means.
    JobRecord job = test::example_job();
    job.set("Images format", JobValue::text("bmp"));
    // An empty code becomes an empty string, where an empty numeric value throws.
    job.set("Sequence direction", JobValue());
    const EngineJob s = to_engine_job(job);
    EXPECT_EQ(s.imformat, "bmp");
    EXPECT_EQ(s.direction, "");
}

}  // namespace
}  // namespace trelmo
