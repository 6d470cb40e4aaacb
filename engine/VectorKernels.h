#pragma once

#include "VectorMath.h"

#include <cstring>

namespace veltrane
{
// The sets this processor has, widest first, before VELTRANE_VECTOR_SET
// leaves any out: defined by the unit of the processor family built for
// (engine/<family>/VectorSets.cpp).
VectorSets processorVectorSets() noexcept;

// Applies a vector function over a run, one register of Vector's lanes at a
// time; a last partial register goes through a zero-padded copy, so nothing
// outside the run is read or written. Each instruction-set unit instantiates
// this with its own register type and functions, compiled for that set.
template <typename Vector, auto function>
void overRun(const double* in, double* out, int n) noexcept
{
    constexpr int width = sizeof(Vector) / sizeof(double);
    Vector v;
    int i = 0;
    for (; i + width <= n; i += width)
    {
        std::memcpy(&v, in + i, sizeof v);
        v = function(v);
        std::memcpy(out + i, &v, sizeof v);
    }
    if (i == n)
        return;
    double padded[width] = {};
    std::memcpy(padded, in + i, sizeof(double) * static_cast<std::size_t>(n - i));
    std::memcpy(&v, padded, sizeof v);
    v = function(v);
    std::memcpy(out + i, &v, sizeof(double) * static_cast<std::size_t>(n - i));
}

template <typename Vector, auto vectorTanh, auto vectorSin, auto vectorTan, auto vectorExp2>
constexpr RunFunctions vectorSet(const char* name, InstructionSet set)
{
    return { name, set, overRun<Vector, vectorTanh>, overRun<Vector, vectorSin>, overRun<Vector, vectorTan>,
             overRun<Vector, vectorExp2> };
}
} // namespace veltrane
