#pragma once

#include "Phase.h"

#include <cmath>
#include <cstddef>
#include <cstdint>

namespace veltrane
{
namespace chorus
{
constexpr double rateHz = 0.27;
constexpr double leftCentre = 0.014;
constexpr double rightCentre = 0.018;
constexpr double depth = 0.003;

struct TapDelays
{
    double left;
    double right;
};

// Tap delays in samples at chorus phase p: left (0.014 + 0.003 sin(2 pi p)) x rate,
// right (0.018 + 0.003 sin(2 pi (p + 0.25))) x rate; the left tap sweeps
// 11..17 ms, the right 15..21 ms a quarter cycle ahead.
inline double leftAngle(double p) noexcept { return cycleAngle(p); }
inline double rightAngle(double p) noexcept { return cycleAngle(p + 0.25); }
inline double tapDelay(double centre, double sine, double sampleRate) noexcept
{
    return (centre + depth * sine) * sampleRate;
}

inline TapDelays tapDelays(double p, double sampleRate) noexcept
{
    return { tapDelay(leftCentre, std::sin(leftAngle(p)), sampleRate),
             tapDelay(rightCentre, std::sin(rightAngle(p)), sampleRate) };
}

// Reads a line of n samples `delay` samples behind the write position w,
// interpolating linearly between the two neighbouring slots.
inline double tap(const double* line, std::size_t n, std::size_t w, double delay) noexcept
{
    double q = static_cast<double>(w) - delay;
    while (q < 0.0)
        q += static_cast<double>(n);
    // q is now in [0, n], so truncation is its floor and n is the only whole
    // value that needs wrapping (a tiny negative q can round up to it)
    const auto whole = static_cast<std::size_t>(static_cast<std::int64_t>(q)); // the signed conversion is one instruction
    const std::size_t i = whole == n ? 0 : whole;
    const double f = q - static_cast<double>(whole);
    const std::size_t j = i + 1 == n ? 0 : i + 1;
    return line[i] * (1.0 - f) + line[j] * f;
}
} // namespace chorus
} // namespace veltrane
