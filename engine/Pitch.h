#pragma once

#include "Params.h"

#include <algorithm>
#include <cmath>

namespace veltrane
{
struct Increments
{
    double osc1;
    double osc2;
};

// Phase increments in cycles per sample. s = (note + bend) - 69 + pitch L,
// plus L (2 lfodepth) when the LFO drives the pitch; f0 = 440 x 2^(s/12);
// inc1 = f0 x 2^((tune1 + 12 range1 - 12) / 12) / rate with the exponent in
// single precision; inc2 = f0 x 2^((semi + detune / 100 + tune2 + 12 range2 - 12) / 12) / rate;
// both capped at 0.4.
inline Increments oscillatorIncrements(const Params& p, double note, double bend, double lfo,
                                       double sampleRate) noexcept
{
    double semis = (note + bend) - 69.0 + p.pitch * lfo;
    if (p.lfodest == LfoDest::pitch)
        semis += lfo * static_cast<double>(2.0f * p.lfodepth);
    const double f0 = 440.0 * std::exp2(semis / 12.0);

    const float e1 = (p.tune1 + static_cast<float>(12 * p.range1 - 12)) / 12.0f;
    const double e2 = (p.semi + p.detune * 0.01 + p.tune2 + (12 * p.range2 - 12)) / 12.0;
    return { std::min(f0 * std::exp2(static_cast<double>(e1)) / sampleRate, 0.4),
             std::min(f0 * std::exp2(e2) / sampleRate, 0.4) };
}
} // namespace veltrane
