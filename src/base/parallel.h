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

// Splits the rows [0, rows) into bands of `band_rows` rows (the last may be shorter) and calls
// body(first_row, end_row) for each band, concurrently.
void parallel_rows(std::size_t rows, std::size_t band_rows,
                   const std::function<void(std::size_t, std::size_t)>& body);

}  // namespace trelmo
