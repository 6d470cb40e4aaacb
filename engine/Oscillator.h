#pragma once

#include "Phase.h"

#include <algorithm>

namespace veltrane
{
// Two-sided polynomial band-limited step: 2x - x^2 - 1 just after a jump
// (x = t/dt), x^2 + 2x + 1 just before it (x = (t - 1)/dt), else 0.
// Both sides are formed and one is picked, with no branch, so that a run of
// frames can take it in vector lanes.
inline double polyBlep(double t, double dt) noexcept
{
    const bool after = t < dt;
    const double x = (after ? t : t - 1.0) / dt;
    const double rising = 2.0 * x - x * x - 1.0;
    const double falling = x * x + 2.0 * x + 1.0;
    return after ? rising : t > 1.0 - dt ? falling : 0.0;
}

// Wraps a phase that has just been moved back by less than one cycle.
inline double wrapBelowZero(double t) noexcept { return t < 0.0 ? t + 1.0 : t; }

// The waveforms at phase t with increment dt: saw 2t - 1 with its drop at
// t = 0 corrected, pulse rising at 0 and falling at w (both corrected),
// triangle uncorrected.
inline double sawWave(double t, double dt) noexcept { return (2.0 * t - 1.0) - polyBlep(t, dt); }
inline double pulseWave(double t, double dt, double w) noexcept
{
    const double naive = t < w ? 1.0 : -1.0;
    return naive + polyBlep(t, dt) - polyBlep(wrapBelowZero(t - w), dt);
}
inline double triangleWave(double t) noexcept { return 1.0 - 4.0 * std::abs(t - 0.5); }

namespace Wave
{
constexpr int saw = 0, pulse = 1, triangle = 2;
}

// One oscillator sample: 0 saw, 1 pulse, 2 triangle, anything else a sine.
inline double osc(double t, double dt, int wave, double w) noexcept
{
    switch (wave)
    {
    case Wave::saw: return sawWave(t, dt);
    case Wave::pulse: return pulseWave(t, dt, w);
    case Wave::triangle: return triangleWave(t);
    default: return std::sin(cycleAngle(t));
    }
}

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
