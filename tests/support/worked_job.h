// The worked job of the engine tests, built in the test as the engine takes it.
#pragma once

#include "seq2print/run/job_run.h"

namespace trelmo::test {

// 600 x 100 ppi, 40 lpi, a 20 x 10 mm frame with 2 mm margins, "External" targets, a PNG
// sequence from left to right.
inline EngineJob worked_job() {
    EngineJob job;
    job.hppi = 600;
    job.vppi = 100;
    job.lpic = 40;
    job.fw = 20;
    job.fh = 10;
    job.marginh = 2;
    job.direction = "LR";
    job.imformat = "png";
    job.tpos = "ext";
    return job;
}

}  // namespace trelmo::test
