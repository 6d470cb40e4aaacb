#pragma once

#include <cmath>
#include <cstddef>

namespace veltrane
{
namespace chorus
{
constexpr double rateHz = 0.27;
constexpr double leftCentre = 0.014;
constexpr double rightCentre = 0.018;
constexpr double depth = 0.003;

// Reads a line of n samples `delay` samples behind the write position w,
// interpolating linearly between the two neighbouring slots.
inline double tap(const double* line, std::size_t n, std::size_t w, double delay) noexcept
{
    double q = static_cast<double>(w) - delay;
    while (q < 0.0)
        q += static_cast<double>(n);
    const std::size_t i = static_cast<std::size_t>(q) % n;
    const double f = q - std::floor(q);
    const std::size_t j = i + 1 == n ? 0 : i + 1;
    return line[i] * (1.0 - f) + line[j] * f;
}
} // namespace chorus
} // namespace veltrane
