#pragma once

#include <cmath>

namespace veltrane
{
constexpr double pi = 3.14159265358979323846;

// Fractional part, x - floor(x): keeps a phase in [0, 1).
inline double frac(double x) noexcept { return x - std::floor(x); }
} // namespace veltrane
