#include "VectorKernels.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace veltrane
{
namespace
{
template <double (*function)(double)>
void oneByOne(const double* in, double* out, int n) noexcept
{
    for (int i = 0; i < n; ++i)
        out[i] = function(in[i]);
}

double cTanh(double x) noexcept { return std::tanh(x); }
double cSin(double x) noexcept { return std::sin(x); }
double cTan(double x) noexcept { return std::tan(x); }
double cExp2(double x) noexcept { return std::exp2(x); }

constexpr RunFunctions exactFunctions { "C library", InstructionSet::baseline, oneByOne<cTanh>, oneByOne<cSin>, oneByOne<cTan>, oneByOne<cExp2> };

VectorSets findVectorSets() noexcept
{
    VectorSets found = processorVectorSets();
    // VELTRANE_VECTOR_SET=AVX2 (or SSE2; AdvSIMD on arm64) leaves the wider
    // sets out, as on a processor without them: how a build made on a newer
    // machine is checked for an older one. A name this processor lacks
    // leaves them all.
    if (const char* widest = std::getenv("VELTRANE_VECTOR_SET"))
        for (int i = 0; i < found.count; ++i)
            if (std::strcmp(found.sets[i]->name, widest) == 0)
            {
                std::copy(found.sets + i, found.sets + found.count, found.sets);
                found.count -= i;
                break;
            }
    return found;
}
} // namespace

VectorSets availableVectorSets() noexcept
{
    static const VectorSets sets = findVectorSets(); // the processor's features are read once
    return sets;
}

const RunFunctions& runFunctions(MathForm form) noexcept
{
    return form == MathForm::exact ? exactFunctions : *availableVectorSets().sets[0];
}

const RunFunctions& runFunctions(MathForm form, InstructionSet set) noexcept
{
    if (form == MathForm::exact)
        return exactFunctions;
    const VectorSets sets = availableVectorSets();
    for (int i = 0; i < sets.count; ++i)
        if (sets.sets[i]->set == set)
            return *sets.sets[i];
    return *sets.sets[0];
}
} // namespace veltrane
