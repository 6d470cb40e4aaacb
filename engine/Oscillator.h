#pragma once

#include "Phase.h"

#include <algorithm>

namespace veltrane
{
// Two-sided polynomial band-limited step: 2x - x^2 - 1 just after a jump
// (x = t/dt), x^2 + 2x + 1 just before it (x = (t - 1)/dt), else 0.
inline double polyBlep(double t, double dt) noexcept
{
    if (t < dt)
    {
        const double x = t / dt;
        return 2.0 * x - x * x - 1.0;
    }
    if (t > 1.0 - dt)
    {
        const double x = (t - 1.0) / dt;
        return x * x + 2.0 * x + 1.0;
    }
    return 0.0;
}

// Wraps a phase that has just been moved back by less than one cycle.
inline double wrapBelowZero(double t) noexcept { return t < 0.0 ? t + 1.0 : t; }

// One oscillator sample at phase t with increment dt: 0 saw (2t - 1 with its
// drop at t = 0 corrected), 1 pulse (rising at 0, falling at w, both
// corrected), 2 triangle (uncorrected), anything else a sine.
inline double osc(double t, double dt, int wave, double w) noexcept
{
    switch (wave)
    {
    case 0: return (2.0 * t - 1.0) - polyBlep(t, dt);
    case 1:
    {
        const double naive = t < w ? 1.0 : -1.0;
        return naive + polyBlep(t, dt) - polyBlep(wrapBelowZero(t - w), dt);
    }
    case 2: return 1.0 - 4.0 * std::abs(t - 0.5);
    default: return std::sin(cycleAngle(t));
    }
}

inline bool oscIsSine(int wave) noexcept { return wave < 0 || wave > 2; }

// Pulse width shared by both oscillators: pw + pwm x L x 0.4, held to 0.05..0.95.
inline double pulseWidth(float pw, float pwm, double lfo) noexcept
{
    return std::clamp(pw + pwm * lfo * 0.4, 0.05, 0.95);
}

// Square one octave below oscillator 1, always 50 % duty, both edges corrected.
inline double subSquare(double s, double ds) noexcept
{
    const double naive = s < 0.5 ? 1.0 : -1.0;
    return naive + polyBlep(s, ds) - polyBlep(wrapBelowZero(s - 0.5), ds);
}
} // namespace veltrane
