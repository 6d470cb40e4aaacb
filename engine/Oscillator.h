#pragma once

#include "Phase.h"

#include <algorithm>

namespace veltrane
{
// A phase increment dt as the band-limited steps see it: a distance x from a
// jump counts x / dt increments. The exact form divides in every frame; the
// fast form multiplies by 1 / dt, worked out once per frame for every step of
// that frame (and once per run while the pitch holds still).
struct ExactIncrement
{
    double dt;
    double steps(double x) const noexcept { return x / dt; }
};
struct FastIncrement
{
    double dt, inverse;
    double steps(double x) const noexcept { return x * inverse; }
};

// Two-sided polynomial band-limited step: 2x - x^2 - 1 just after a jump
// (x = t/dt), x^2 + 2x + 1 just before it (x = (t - 1)/dt), else 0.
// Both sides are formed and one is picked, with no branch, so that a run of
// frames can take it in vector lanes.
template <typename Increment>
double polyBlep(double t, Increment increment) noexcept
{
    const double dt = increment.dt;
    const bool after = t < dt;
    const double x = increment.steps(after ? t : t - 1.0);
    const double rising = 2.0 * x - x * x - 1.0;
    const double falling = x * x + 2.0 * x + 1.0;
    return after ? rising : t > 1.0 - dt ? falling : 0.0;
}

// Wraps a phase that has just been moved back by less than one cycle.
inline double wrapBelowZero(double t) noexcept { return t < 0.0 ? t + 1.0 : t; }

// The waveforms at phase t with increment dt: saw 2t - 1 with its drop at
// t = 0 corrected, pulse rising at 0 and falling at w (both corrected),
// triangle uncorrected.
template <typename Increment>
double sawWave(double t, Increment dt) noexcept
{
    return (2.0 * t - 1.0) - polyBlep(t, dt);
}
template <typename Increment>
double pulseWave(double t, Increment dt, double w) noexcept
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
    case Wave::saw: return sawWave(t, ExactIncrement { dt });
    case Wave::pulse: return pulseWave(t, ExactIncrement { dt }, w);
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
template <typename Increment>
double subSquare(double s, Increment ds) noexcept
{
    const double naive = s < 0.5 ? 1.0 : -1.0;
    return naive + polyBlep(s, ds) - polyBlep(wrapBelowZero(s - 0.5), ds);
}
inline double subSquare(double s, double ds) noexcept { return subSquare(s, ExactIncrement { ds }); }
} // namespace veltrane
