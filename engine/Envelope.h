#pragma once

#include <algorithm>
#include <cmath>

namespace veltrane
{
// Linear attack to full scale in A seconds, exponential decay toward S with
// time constant D/5, sustain at S, exponential release reaching e^-8 after R
// seconds. Every time has a floor of one sample.
struct Envelope
{
    enum Stage
    {
        Idle = 0,
        Attack = 1,
        Decay = 2,
        Sustain = 3,
        Release = 4
    };

    double level = 0.0;
    int stage = Idle;

    void reset() noexcept
    {
        level = 0.0;
        stage = Idle;
    }

    void step(float attack, float decay, float sustain, float release, double sampleRate) noexcept
    {
        const double s = sustain;
        switch (stage)
        {
        case Attack:
            level += 1.0 / std::max(sampleRate * attack, 1.0);
            if (level >= 1.0)
            {
                level = 1.0;
                stage = Decay;
            }
            break;
        case Decay:
            level += (s - level) * (1.0 - std::exp(-5.0 / std::max(sampleRate * decay, 1.0)));
            if (std::abs(level - s) < 0.0001)
                stage = Sustain;
            break;
        case Sustain:
            level = s;
            break;
        case Release:
            level *= std::exp(-8.0 / std::max(sampleRate * release, 1.0));
            if (level < 0.000001)
            {
                level = 0.0;
                stage = Idle;
            }
            break;
        default:
            break;
        }
    }
};
} // namespace veltrane
