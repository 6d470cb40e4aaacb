#pragma once

#include "Phase.h"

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
// interpolating linearly between the two neighbouring slots. The delay is
// below the line's length (the line holds more than the longest sweep), so
// one wrap brings the read position into the line; with no loop and no
// branch, a run of taps is read in vector lanes. A line is far shorter than
// int's range (80 ms at the highest rate a processor accepts).
inline double tap(const double* line, int n, int w, double delay) noexcept
{
    const double back = static_cast<double>(w) - delay;
    const double q = back < 0.0 ? back + static_cast<double>(n) : back;
    // q is now in [0, n], so truncation is its floor and n is the only whole
    // value that needs wrapping (a tiny negative q can round up to it)
    const int whole = static_cast<int>(q);
    const int i = whole == n ? 0 : whole;
    const double f = q - static_cast<double>(whole);
    const int j = i + 1 == n ? 0 : i + 1;
    return line[i] * (1.0 - f) + line[j] * f;
}
} // namespace chorus
} // namespace veltrane
