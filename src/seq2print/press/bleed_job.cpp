// The bleed job and the bleed's range.
#include "seq2print/press/bleed_job.h"

#include "base/error.h"
#include "base/number_text.h"

namespace trelmo {

// Grows a job's frame by a checked bleed; the negated range test also rejects NaN, since every
// comparison with NaN is false.
void check_bleed(double bleed_mm) {
    if (!(bleed_mm >= 0.0 && bleed_mm <= kMaxBleedMm)) {
        throw Error("A bleed of " + format_number(bleed_mm) +
                    " mm is out of range: it must be between 0 and 20 mm.");
    }
}

EngineJob bleed_job(const EngineJob& job, double bleed_mm) {
    check_bleed(bleed_mm);
    EngineJob b = job;
    // Width 100 with bleed 3 gives 106.
    b.fw = job.fw + 2.0 * bleed_mm;
    b.fh = job.fh + 2.0 * bleed_mm;
    return b;
}

}  // namespace trelmo
