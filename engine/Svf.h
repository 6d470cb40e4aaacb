#pragma once

#include "Phase.h"

#include <algorithm>
#include <cmath>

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

// The same stage as one linear step of its state s = (ic1, ic2), for the fast
// form: s' = [[p, -q], [q, 1 - r]] s + (q, r) u with p = 2a - 1, q = 2ag,
// r = 2ag^2; then bp = (ic1 + ic1') / 2, lp = (ic2 + ic2') / 2 and
// hp = u - k bp - lp. Each new state is one product pair and two sums away
// from the old one, against seven dependent operations in process(); two
// fused multiply-adds where the processor has them.
struct SvfStep
{
    double p, q, keep, r; // keep = 1 - r

    static SvfStep of(const SvfCoefficients& c) noexcept
    {
        const double q = 2.0 * c.a * c.g;
        const double r = q * c.g;
        return { 2.0 * c.a - 1.0, q, 1.0 - r, r };
    }

    // Advances the state by one frame of input u and returns the output of the mode.
    template <bool fused = false>
    double advance(SvfState& s, double u, double k, int mode) const noexcept
    {
        double ic1, ic2;
        if constexpr (fused)
        {
            ic1 = std::fma(p, s.ic1, std::fma(-q, s.ic2, q * u));
            ic2 = std::fma(q, s.ic1, std::fma(keep, s.ic2, r * u));
        }
        else
        {
            ic1 = p * s.ic1 - q * s.ic2 + q * u;
            ic2 = q * s.ic1 + keep * s.ic2 + r * u;
        }
        const double bp = (s.ic1 + ic1) * 0.5;
        const double lp = (s.ic2 + ic2) * 0.5;
        s.ic1 = ic1;
        s.ic2 = ic2;
        return mode == 0 ? bp : mode == 2 ? u - k * bp - lp : lp;
    }
};
} // namespace veltrane
