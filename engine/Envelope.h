#pragma once

#include "Memo.h"
#include "OnePole.h"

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
        curve.forget();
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

    // n frames of step() at once, for the fast form: the decay and the release
    // in their closed forms (see AnchoredOnePole), s + (level - s)(1 - decay)^k
    // and level release^k, in lanes; each stage then ends on the frame step()
    // ends it on. The attack keeps step()'s running sum: its ramp of
    // 1 / frames often meets full scale exactly, where the sum and a product
    // would land on either side of it. `cellStart`: the run begins a cell.
    void run(const Rates& r, float sustain, double* out, int n, bool cellStart) noexcept
    {
        const double s = sustain;
        bool restart = cellStart || stage != curveStage;
        int i = 0;
        while (i < n)
        {
            const int from = i;
            switch (stage)
            {
            case Attack:
                curveStage = Attack;
                for (; i < n && stage == Attack; ++i)
                {
                    step(r, sustain);
                    out[i] = level;
                }
                restart = true;
                break;
            case Decay:
            case Release:
            {
                const bool decay = stage == Decay;
                curve.begin(level, decay ? s : 0.0, decay ? 1.0 - r.decay : r.release, restart);
                curveStage = stage;
                for (int k = from; k < n; ++k)
                    out[k] = curve.at(k - from);
                // the distance to the end only shrinks, so the frames still
                // short of it are the ones before the stage ends (counted
                // rather than searched for, in lanes)
                int shortOfEnd = 0;
                if (decay)
                    for (int k = from; k < n; ++k)
                        shortOfEnd += !(std::abs(out[k] - s) < 0.0001);
                else
                    for (int k = from; k < n; ++k)
                        shortOfEnd += !(out[k] < 0.000001);
                i = from + shortOfEnd;
                if (i < n && decay)
                {
                    stage = Sustain;
                    ++i; // the frame that came within reach holds its own level
                }
                else if (i < n)
                {
                    stage = Idle;
                    std::fill(out + i, out + n, 0.0);
                    i = n;
                }
                curve.advance(i - from);
                level = out[i - 1];
                restart = true;
                break;
            }
            default: // sustain and idle hold their level
                curveStage = stage;
                std::fill(out + i, out + n, stage == Sustain ? s : level);
                level = out[n - 1];
                i = n;
                break;
            }
        }
    }

    // The stage amounts of the frames before, kept while their times stay put.
    Memo<1> attackMemo, decayMemo, releaseMemo;
    // The fast form's decay or release curve, and the stage of the last frames
    // run() rendered (a curve goes on only in the stage it was set for).
    AnchoredOnePole curve;
    int curveStage = Idle;
};
} // namespace veltrane
