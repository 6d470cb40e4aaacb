#pragma once

#include <algorithm>

namespace veltrane
{
struct MixerGains
{
    double osc1;
    double osc2;
};

// Crossfade law of the oscillator balance m: oscillator 1 rises to full by
// m = 1/3 and falls away above 2/3, oscillator 2 rises from 1/3 to 2/3.
inline MixerGains mixerGains(float m) noexcept
{
    const double a = m > 0.6666667f ? 3.0 * static_cast<double>(1.0f - m) : std::min(3.0 * m, 1.0);
    const double b = std::clamp(3.0 * m - 1.0, 0.0, 1.0);
    return { a, b };
}

// Drive stage: tanh(sum x 0.5 x drive), bounding the filter input to (-1, 1);
// this is the argument of its tanh.
inline double driveArgument(double sum, float drive) noexcept { return sum * 0.5 * drive; }
} // namespace veltrane
