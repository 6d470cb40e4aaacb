#pragma once

#include "Grid.h"
#include "Memo.h"
#include "Phase.h"

#include <cmath>
#include <cstddef>

namespace veltrane
{
namespace chorus
{
constexpr double rateHz = 0.27;
constexpr double leftCentre = 0.014;
constexpr double rightCentre = 0.018;
constexpr double depth = 0.003;

struct TapDelays
{
    double left;
    double right;
};

// Tap delays in samples at chorus phase p: left (0.014 + 0.003 sin(2 pi p)) x rate,
// right (0.018 + 0.003 sin(2 pi (p + 0.25))) x rate; the left tap sweeps
// 11..17 ms, the right 15..21 ms a quarter cycle ahead.
inline double leftAngle(double p) noexcept { return cycleAngle(p); }
inline double rightAngle(double p) noexcept { return cycleAngle(p + 0.25); }
inline double tapDelay(double centre, double sine, double sampleRate) noexcept
{
    return (centre + depth * sine) * sampleRate;
}

inline TapDelays tapDelays(double p, double sampleRate) noexcept
{
    return { tapDelay(leftCentre, std::sin(leftAngle(p)), sampleRate),
             tapDelay(rightCentre, std::sin(rightAngle(p)), sampleRate) };
}

// The fast form's tap sines over a cell of the grid. At the cell's first
// frame, where the left tap's angle is a, the sines of both taps' angles are
// sin a and, a quarter turn on, cos a; k frames on, both are turned by k
// chorus steps d: sin(a + kd) = sin a cos kd + cos a sin kd on the left,
// cos(a + kd) = cos a cos kd - sin a sin kd on the right.
class TapRotation
{
public:
    // Takes the sines of both taps' angles at cell frame `frame` as the anchor.
    void anchorAt(int frame, double leftSine, double rightSine) noexcept
    {
        anchor = frame;
        sine = leftSine;
        cosine = rightSine;
        anchored = true;
    }
    bool isAnchored() const noexcept { return anchored; }
    void forget() noexcept { anchored = false; }

    // Both taps' sines for the n frames from cell frame `frame` on, for a
    // chorus step of `step` cycles a frame.
    void sines(double step, int frame, double* left, double* right, int n) noexcept
    {
        // cos kd for k = 0 .. cellFrames - 1, then sin kd
        const double* turns = turnsOf(step, [](double d, double* table) {
            for (int k = 0; k < cellFrames; ++k)
            {
                table[k] = std::cos(cycleAngle(d) * k);
                table[cellFrames + k] = std::sin(cycleAngle(d) * k);
            }
        });
        const double *c = turns + (frame - anchor), *s = turns + cellFrames + (frame - anchor);
        for (int i = 0; i < n; ++i)
        {
            left[i] = sine * c[i] + cosine * s[i];
            right[i] = cosine * c[i] - sine * s[i];
        }
    }

private:
    double sine = 0.0, cosine = 0.0;
    int anchor = 0;
    bool anchored = false;
    TableMemo<2 * cellFrames> turnsOf;
};

// Reads a line of n samples `delay` samples behind the write position w,
// interpolating linearly between the two neighbouring slots. The delay is
// below the line's length (the line holds more than the longest sweep), so
// one wrap brings the read position into the line; with no loop and no
// branch, a run of taps is read in vector lanes. A line is far shorter than
// int's range (80 ms at the highest rate a processor accepts).
inline double tap(const double* line, int n, int w, double delay) noexcept
{
    const double back = static_cast<double>(w) - delay;
    const double q = back < 0.0 ? back + static_cast<double>(n) : back;
    // q is now in [0, n], so truncation is its floor and n is the only whole
    // value that needs wrapping (a tiny negative q can round up to it)
    const int whole = static_cast<int>(q);
    const int i = whole == n ? 0 : whole;
    const double f = q - static_cast<double>(whole);
    const int j = i + 1 == n ? 0 : i + 1;
    return line[i] * (1.0 - f) + line[j] * f;
}
} // namespace chorus
} // namespace veltrane
