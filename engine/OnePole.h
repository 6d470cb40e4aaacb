#pragma once

#include "Grid.h"
#include "Memo.h"

namespace veltrane
{
// A one-pole recursion v <- target + (v - target) f in its closed form over
// the frames of a run: v_k = target + (v_a - target) f^k, k frames after an
// anchor v_a (a decay toward 0 is target 0 with its factor f). The anchor is
// set again at every cell boundary and whenever the target, the factor or
// the stage changes, each of which falls on the same frame however a host
// cuts its blocks; so the values do not depend on the block size.
class AnchoredOnePole
{
public:
    // Takes `from`, the value before the run, as the anchor unless the run
    // continues the anchor's curve: the same target and factor, and no
    // `restart` (a cell boundary, a new stage).
    void begin(double from, double target, double factor, bool restart) noexcept
    {
        if (anchored && !restart && bitsOf(target) == bitsOf(goal) && bitsOf(factor) == bitsOf(f))
            return;
        anchor = from;
        goal = target;
        f = factor;
        elapsed = 0;
        anchored = true;
        // factor^0 .. factor^cellFrames, each a product of the one before
        powers = factorPowers(factor, [](double base, double* table) {
            table[0] = 1.0;
            for (int k = 1; k <= cellFrames; ++k)
                table[k] = table[k - 1] * base;
        });
    }

    // The value k frames into the run that began.
    double at(int k) const noexcept { return goal + (anchor - goal) * powers[elapsed + k + 1]; }

    void advance(int frames) noexcept { elapsed += frames; }

    // For when the value has moved frame by frame, past the curve.
    void forget() noexcept { anchored = false; }

private:
    TableMemo<cellFrames + 1> factorPowers;
    const double* powers = nullptr;
    double anchor = 0.0, goal = 0.0, f = 0.0;
    int elapsed = 0;
    bool anchored = false;
};
} // namespace veltrane
