// The x86-64 sets this processor has. The AVX2 and AVX-512 units are built
// for their sets, so they are called only once the processor is seen to have
// them.
#include "../VectorKernels.h"

#include <sleef.h>

namespace veltrane
{
extern const RunFunctions avx2Functions;   // VectorMathAvx2.cpp
extern const RunFunctions avx512Functions; // VectorMathAvx512.cpp

namespace
{
// Every x86-64 processor has SSE2; SLEEF picks its best two-lane form itself.
constexpr RunFunctions sse2Functions
    = vectorSet<__m128d, Sleef_tanhd2_u35, Sleef_sind2_u35, Sleef_tand2_u35, Sleef_exp2d2_u10>("SSE2", InstructionSet::baseline);
} // namespace

VectorSets processorVectorSets() noexcept
{
    __builtin_cpu_init();
    VectorSets found {};
    if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("fma"))
        found.sets[found.count++] = &avx512Functions;
    if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma"))
        found.sets[found.count++] = &avx2Functions;
    found.sets[found.count++] = &sse2Functions;
    return found;
}
} // namespace veltrane
