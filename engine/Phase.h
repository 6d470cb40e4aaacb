#pragma once

#include <cmath>

namespace veltrane
{
constexpr double pi = 3.14159265358979323846;

// Fractional part, x - floor(x): keeps a phase in [0, 1). A phase that has
// just advanced lies in (0, 2), where the floor is known without computing it
// (which saves the floor's latency in every phase's frame-to-frame chain).
inline double frac(double x) noexcept
{
    if (x > 0.0 && x < 1.0)
        return x;
    if (x >= 1.0 && x < 2.0)
        return x - 1.0;
    return x - std::floor(x);
}

// 2 pi p: the angle at which a sine of phase p is taken.
inline double cycleAngle(double p) noexcept { return 2.0 * pi * p; }
} // namespace veltrane
