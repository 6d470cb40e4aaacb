#pragma once

#include "Phase.h"

#include <algorithm>

namespace veltrane
{
// Damping k = 2 - 1.9 q with q held to 0..1: 2 without resonance, 0.1 at full.
inline double damping(double q) noexcept { return 2.0 - 1.9 * std::clamp(q, 0.0, 1.0); }

// Integrator gain of the trapezoidal stage, prewarped: g = tan(pi fc / rate).
inline double prewarpAngle(double fc, double sampleRate) noexcept { return pi * fc / sampleRate; }
inline double integratorGain(double fc, double sampleRate) noexcept { return std::tan(prewarpAngle(fc, sampleRate)); }

// a = 1 / (1 + g (g + k)), the stage's normalising factor.
inline double svfNormaliser(double g, double k) noexcept { return 1.0 / (1.0 + g * (g + k)); }

struct SvfCoefficients
{
    double g, k, a;
};

// One trapezoidal (zero-delay-feedback) state-variable filter stage:
// bp = (ic1 + g(u - ic2)) a, lp = ic2 + g bp, hp = u - k bp - lp.
struct SvfState
{
    double ic1 = 0.0;
    double ic2 = 0.0;

    void reset() noexcept
    {
        ic1 = 0.0;
        ic2 = 0.0;
    }

    // mode 0 band-pass, 2 high-pass, anything else low-pass
    double process(double u, const SvfCoefficients& c, int mode) noexcept
    {
        const double bp = (ic1 + c.g * (u - ic2)) * c.a;
        const double lp = ic2 + c.g * bp;
        ic1 = 2.0 * bp - ic1;
        ic2 = 2.0 * lp - ic2;
        const double hp = u - c.k * bp - lp;
        return mode == 0 ? bp : mode == 2 ? hp : lp;
    }
};
} // namespace veltrane
