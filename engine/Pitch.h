#pragma once

#include "Params.h"

#include <algorithm>
#include <cmath>

namespace veltrane
{
// Oscillator pitch. s = (note + bend) - 69 + pitch L, plus L (2 lfodepth) when
// the LFO drives the pitch; f0 = 440 x 2^(s/12); each oscillator's increment
// is f0 x 2^octaves / rate capped at 0.4 cycles per sample, with oscillator 1
// transposed by (tune1 + 12 range1 - 12) / 12 octaves in single precision and
// oscillator 2 by (semi + detune / 100 + tune2 + 12 range2 - 12) / 12.
// The factor 2^octaves is the oscillator's transposition ratio.
inline double semitonesFromA4(const Params& p, double note, double bend, double lfo) noexcept
{
    double semis = (note + bend) - 69.0 + p.pitch * lfo;
    if (p.lfodest == LfoDest::pitch)
        semis += lfo * static_cast<double>(2.0f * p.lfodepth);
    return semis;
}

constexpr double a4Hz = 440.0;
inline double baseOctaves(double semis) noexcept { return semis / 12.0; }
inline double baseFrequency(double semis) noexcept { return a4Hz * std::exp2(baseOctaves(semis)); }

inline double osc1Ratio(const Params& p) noexcept
{
    const float octaves = (p.tune1 + static_cast<float>(12 * p.range1 - 12)) / 12.0f;
    return std::exp2(static_cast<double>(octaves));
}

inline double osc2Ratio(const Params& p) noexcept
{
    return std::exp2((p.semi + p.detune * 0.01 + p.tune2 + (12 * p.range2 - 12)) / 12.0);
}

constexpr double maxIncrement = 0.4; // cycles per sample
inline double phaseIncrement(double f0, double ratio, double sampleRate) noexcept
{
    return std::min(f0 * ratio / sampleRate, maxIncrement);
}
} // namespace veltrane
