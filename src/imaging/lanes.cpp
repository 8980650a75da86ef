// What the processor runs of the vector widths the kernels are compiled for.
#include "imaging/lanes.h"

namespace trelmo {

bool has_vectors(VectorWidth width) {
    switch (width) {
        // These two ask for no particular extension, so they hold on every processor.
        case VectorWidth::widest:
        case VectorWidth::baseline:
            return true;
        case VectorWidth::avx2:
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
            // Asked of the processor at run time; builds for other targets or compilers answer
            // false.
            return __builtin_cpu_supports("avx2");
#else
            return false;
#endif
        case VectorWidth::avx512:
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
            // All three subsets are needed: the foundation, the 8- and 16-bit lanes, and the
            // shorter vector lengths.
            return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                   __builtin_cpu_supports("avx512vl");
#else
            return false;
#endif
    }
    return false;
}

// Returns string literals, which the caller must not free.
const char* vector_width_name(VectorWidth width) {
    switch (width) {
        case VectorWidth::widest:
            return "widest";
        case VectorWidth::baseline:
            return "baseline";
        case VectorWidth::avx2:
            return "AVX2";
        case VectorWidth::avx512:
            return "AVX-512";
    }
    return "?";
}

}  // namespace trelmo
