// The arm64 set: Advanced SIMD, which every aarch64 processor has, with
// SLEEF's functions in their Advanced SIMD forms.
#include "../VectorKernels.h"

#include <sleef.h>

namespace veltrane
{
namespace
{
constexpr RunFunctions advancedSimdFunctions
    = vectorSet<float64x2_t, Sleef_tanhd2_u35advsimd, Sleef_sind2_u35advsimd, Sleef_tand2_u35advsimd,
                Sleef_exp2d2_u10advsimd>("AdvSIMD", InstructionSet::baseline);
} // namespace

VectorSets processorVectorSets() noexcept
{
    return { { &advancedSimdFunctions }, 1 };
}
} // namespace veltrane
