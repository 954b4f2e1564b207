// The two blends the showroom uses: the camera's plain blend and the sliding panels' smooth step.
#pragma once

#include <algorithm>

namespace sky::garage {

// a + (b - a) * f, with f clamped to 0..1.
inline float blend(float a, float b, float f) { return a + (b - a) * std::clamp(f, 0.0f, 1.0f); }

// t clamped to 0..1, s = 3t^2 - 2t^3, then a + (b - a) * s: the same share of the remaining way
// on every frame for a fixed t.
inline float smooth_step(float a, float b, float t) {
    t = std::clamp(t, 0.0f, 1.0f);
    float s = 3 * t * t - 2 * t * t * t;
    return a + (b - a) * s;
}

}  // namespace sky::garage
