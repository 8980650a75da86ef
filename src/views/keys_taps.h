// The four taps of the engine's bicubic filter (Keys cubic convolution, a = -0.5; see
// imaging/bicubic.h) for a point a fraction f (0 <= f < 1) to the right of sample i: the
// weights of samples i - 1, i, i + 1 and i + 2, that is K(1 + f), K(f), K(1 - f), K(2 - f),
// written out as polynomials in f so that a warp can take them per pixel. They add up to 1.
#pragma once

namespace trelmo {

struct KeysTaps {
    float w[4];
};

inline KeysTaps keys_taps(float f) {
    const float f2 = f * f;
    const float f3 = f2 * f;
    return KeysTaps{{-0.5f * f3 + f2 - 0.5f * f, 1.5f * f3 - 2.5f * f2 + 1.0f,
                     -1.5f * f3 + 2.0f * f2 + 0.5f * f, 0.5f * f3 - 0.5f * f2}};
}

}  // namespace trelmo
