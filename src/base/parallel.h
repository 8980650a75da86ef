// The engine's parallelism: work split into tasks or bands of rows and run on oneTBB's
// workers. The number of workers follows the CPU affinity mask of the process (a taskset or a
// container limit). Callers use these functions and never include TBB themselves.
//
// Shared rules: every call returns when all its work has finished; the first exception thrown
// by the work is rethrown to the caller and the work not yet started is dropped. Calls may be
// nested: an inner call runs on the workers too, and a thread waiting for it only takes work
// of that inner call, so the outer call's tasks never pile up on one thread's stack.
#pragma once

#include <cstddef>
#include <functional>

namespace trelmo {

// The number of threads that work can run on at once (at least 1).
std::size_t worker_count();

// Calls task(i) once for every i in [0, count), concurrently.
void parallel_tasks(std::size_t count, const std::function<void(std::size_t)>& task);

// Calls task(i) once for every i in [0, count) on threads of their own, as many at once as
// spreads the tasks evenly over the workers (at most twice the workers): for a few long
// tasks of about equal length, which in waves of `workers` would leave cores idle in the
// last wave. The system shares the cores among the threads. Inner calls of the tasks run on
// the workers.
void parallel_long_tasks(std::size_t count, const std::function<void(std::size_t)>& task);

// Splits the rows [0, rows) into bands of `band_rows` rows (the last may be shorter) and calls
// body(first_row, end_row) for each band, concurrently.
void parallel_rows(std::size_t rows, std::size_t band_rows,
                   const std::function<void(std::size_t, std::size_t)>& body);

// Runs the items 0 .. count - 1 through `work` concurrently and then through `finish` one at a
// time in item order (a pipeline: the finishing of item i overlaps the work on the items after
// it). At most `in_flight` items (at least 1) are between the two at once; each gets a slot
// in [0, in_flight) that no other item in flight has, so per-slot buffers can be reused. An
// exception from either step stops the run: no item is finished after it.
void ordered_pipeline(std::size_t count, std::size_t in_flight,
                      const std::function<void(std::size_t item, std::size_t slot)>& work,
                      const std::function<void(std::size_t item, std::size_t slot)>& finish);

}  // namespace trelmo
