// Whole-number arithmetic for sizes and positions that refuses to overflow: a product or sum
// that does not fit 64 bits is an Error naming what was being computed.
#pragma once

#include <cstdint>
#include <string>

#include "base/error.h"

namespace trelmo {

inline std::int64_t checked_mul(std::int64_t a, std::int64_t b, const char* what) {
    std::int64_t r = 0;
    if (__builtin_mul_overflow(a, b, &r)) {
        throw Error(std::string("The ") + what + " is too large (" + std::to_string(a) + " x " +
                    std::to_string(b) + ").");
    }
    return r;
}

inline std::int64_t checked_add(std::int64_t a, std::int64_t b, const char* what) {
    std::int64_t r = 0;
    if (__builtin_add_overflow(a, b, &r)) {
        throw Error(std::string("The ") + what + " is too large (" + std::to_string(a) + " + " +
                    std::to_string(b) + ").");
    }
    return r;
}

}  // namespace trelmo
