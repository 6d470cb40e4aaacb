#pragma once

#include <algorithm>
#include <cmath>

namespace veltrane
{
// One-pole approach coefficient 1 - exp(-1 / max(frames, 1)) for a time
// constant of `frames` samples; the floor of one sample keeps a time of zero
// from jumping (it still leaves 1/e of the distance per frame).
inline double approachCoefficient(double frames) noexcept { return 1.0 - std::exp(-1.0 / std::max(frames, 1.0)); }

// Coefficient of the 10 ms parameter smoothing: 1 - exp(-1 / (rate x 0.01)).
inline double smoothingCoefficient(double sampleRate) noexcept { return 1.0 - std::exp(-1.0 / (sampleRate * 0.01)); }

// Parameter smoothing step: value += float((target - value) x a), with the
// difference and the sum in single precision and the scaling in double.
inline void smoothToward(float& value, float target, double a) noexcept
{
    const float difference = target - value;
    value += static_cast<float>(difference * a);
}
} // namespace veltrane
