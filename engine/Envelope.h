#pragma once

#include "Memo.h"

#include <algorithm>
#include <cmath>

namespace veltrane
{
// Per-frame amounts for a stage time of `frames` samples, floored at one sample:
// the attack rises by 1 / frames, the decay covers 1 - e^(-5 / frames) of the
// distance to the sustain level, the release multiplies by e^(-8 / frames).
inline double attackStep(double frames) noexcept { return 1.0 / std::max(frames, 1.0); }
inline double decayCoefficient(double frames) noexcept { return 1.0 - std::exp(-5.0 / std::max(frames, 1.0)); }
inline double releaseFactor(double frames) noexcept { return std::exp(-8.0 / std::max(frames, 1.0)); }

// Linear attack to full scale in A seconds, exponential decay toward S with
// time constant D/5, sustain at S, exponential release reaching e^-8 after R
// seconds.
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

    // The per-frame amounts of the three timed stages.
    struct Rates
    {
        double attack, decay, release;
    };

    Rates rates(float attack, float decay, float release, double sampleRate) noexcept
    {
        return { attackMemo(attackStep, sampleRate * attack), decayMemo(decayCoefficient, sampleRate * decay),
                 releaseMemo(releaseFactor, sampleRate * release) };
    }

    void step(float attack, float decay, float sustain, float release, double sampleRate) noexcept
    {
        step(rates(attack, decay, release, sampleRate), sustain);
    }

    void step(const Rates& r, float sustain) noexcept
    {
        const double s = sustain;
        switch (stage)
        {
        case Attack:
            level += r.attack;
            if (level >= 1.0)
            {
                level = 1.0;
                stage = Decay;
            }
            break;
        case Decay:
            level += (s - level) * r.decay;
            if (std::abs(level - s) < 0.0001)
                stage = Sustain;
            break;
        case Sustain:
            level = s;
            break;
        case Release:
            level *= r.release;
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

    // The stage amounts of the frames before, kept while their times stay put.
    Memo<1> attackMemo, decayMemo, releaseMemo;
};
} // namespace veltrane
