#pragma once

#include "Phase.h"

namespace veltrane
{
inline bool lfoIsSine(int wave) noexcept { return wave < 1 || wave > 3; }

// LFO shape at phase p: 0 sine sin(2 pi p), 1 triangle 1 - 4|p - 0.5|,
// 2 pulse (+1 below p = 0.5, else -1), 3 saw 2p - 1; anything else a sine.
inline double lfoShape(double p, int wave) noexcept
{
    switch (wave)
    {
    case 3: return 2.0 * p - 1.0;
    case 2: return p < 0.5 ? 1.0 : -1.0;
    case 1: return 1.0 - 4.0 * std::abs(p - 0.5);
    default: return std::sin(cycleAngle(p));
    }
}

// Output gain from the LFO when it drives the amplitude:
// 1 - 0.5 depth + 0.5 depth L, so 1 at L = +1 and 1 - depth at L = -1.
inline double lfoAmplitudeGain(float depth, double lfo) noexcept { return 1.0 - 0.5 * depth + 0.5 * depth * lfo; }
} // namespace veltrane
