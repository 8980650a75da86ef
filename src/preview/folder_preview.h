// "Preview this folder": the print a job would make of a sequence folder, computed in memory at
// a reduced number of rows and shown as the preview of a print file is, without writing a
// print. The columns are the print's own (the lens cells need every one); only the vertical
// density is lowered, so that the picture has about kPreviewRows rows.
#pragma once

#include <string>

#include "base/cancel_token.h"
#include "preview/preview_model.h"
#include "seq2print/prompt.h"
#include "seq2print/run/job_run.h"

namespace trelmo {

// The job as the reduced run makes it: `job` with the vertical density that gives its frame
// at most kPreviewRows rows (the job itself when it has no more).
EngineJob reduced_preview_job(const EngineJob& job);

// Runs the reduced job on `folder` through the engine (questions and error boxes through
// `prompt`, stages, colour notes and progress through `hooks`) and opens its print for the
// preview: the sequence's count of views, its picture. The run checks `cancel` between its
// stages and bands, and so does this at the end. Throws what run_job throws, and Cancelled.
PreviewModel preview_folder(const EngineJob& job, const std::string& folder, Prompt& prompt,
                            const JobRunHooks& hooks, const CancelToken& cancel);

}  // namespace trelmo
