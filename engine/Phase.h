#pragma once

#include <cmath>

namespace veltrane
{
constexpr double pi = 3.14159265358979323846;

// Fractional part, x - floor(x): keeps a phase in [0, 1).
inline double frac(double x) noexcept { return x - std::floor(x); }

// 2 pi p: the angle at which a sine of phase p is taken.
inline double cycleAngle(double p) noexcept { return 2.0 * pi * p; }
} // namespace veltrane
