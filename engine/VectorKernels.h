#pragma once

#include "VectorMath.h"

namespace veltrane
{
// Applies a vector function over a run, one register of Lanes::width values
// at a time; a last partial register goes through a zero-padded copy, so
// nothing outside the run is read or written. Each instruction-set unit
// includes this with its own Lanes, compiled for that instruction set.
template <typename Lanes, auto function>
void overRun(const double* in, double* out, int n) noexcept
{
    constexpr int width = Lanes::width;
    int i = 0;
    for (; i + width <= n; i += width)
        Lanes::store(out + i, function(Lanes::load(in + i)));
    if (i == n)
        return;
    double padded[width] = {};
    for (int j = i; j < n; ++j)
        padded[j - i] = in[j];
    Lanes::store(padded, function(Lanes::load(padded)));
    for (int j = i; j < n; ++j)
        out[j] = padded[j - i];
}

template <typename Lanes>
constexpr RunFunctions vectorSet(const char* name)
{
    return { name,
             overRun<Lanes, Lanes::tanh>,
             overRun<Lanes, Lanes::sin>,
             overRun<Lanes, Lanes::tan>,
             overRun<Lanes, Lanes::exp2> };
}
} // namespace veltrane
